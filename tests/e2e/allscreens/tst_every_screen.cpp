// Each sheet opened over a window the size of the main one, signed in with data from the local service,
// in each shipped language. Any QML warning (a missing property, a failed binding, a type error) fails.
#include "client_fixture.h"

#include "app/startup.h"
#include "controller/controller.h"

#include <QAccessible>
#include <QDir>
#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QtTest>

namespace {

QStringList g_warnings;
QtMessageHandler g_previous = nullptr;

void collect(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (type != QtDebugMsg && type != QtInfoMsg && QByteArray(context.category).startsWith("qml"))
        g_warnings << message;
    else if (type == QtWarningMsg && (message.contains("qrc:/") || message.contains("QML")))
        g_warnings << message;
    g_previous(type, context, message);
}

const char kHost[] = "import QtQuick 2.15\n"
                     "import QtQuick.Window 2.15\n"
                     "import \"components\"\n"
                     "Window {\n"
                     "    property alias sheet: loader.source\n"
                     "    function useLanguage(path) { Lang.load(path) }\n"
                     "    visible: true; width: 1100; height: 668\n"
                     "    color: Theme.windowBackground\n"
                     "    Loader { id: loader; objectName: \"loader\"; anchors.fill: parent }\n"
                     "}\n";

} // namespace

class TestEveryScreen : public QObject
{
    Q_OBJECT
    ClientFixture m_client;
    QQmlEngine *m_engine = nullptr;
    QQuickWindow *m_window = nullptr;

    QString installFolder() const { return qEnvironmentVariable("KAVOLI_BUILD_DIR") + "/bin"; }

private slots:
    void initTestCase()
    {
        QQuickWindow::setSceneGraphBackend(QSGRendererInterface::Software);
        QAccessible::setActive(true);
        QVERIFY(m_client.setUp(5000));
        m_client.controller->setInstallFolder(installFolder());
        QVERIFY(m_client.signIn());
        Controller *c = m_client.controller;
        c->getMsgNoticeList();
        QTRY_VERIFY_WITH_TIMEOUT(!c->getMsgCenterListInfo().isEmpty(), 10000);
        QSignalSpy update(c, &Controller::updateStatus);
        c->checkUpdate();
        QVERIFY(update.wait(10000));
        startup::registerQmlTypes();
        g_previous = qInstallMessageHandler(collect);
        m_engine = new QQmlEngine(this);
        QQmlComponent host(m_engine);
        host.setData(kHost, QUrl("qrc:/host.qml"));
        m_window = qobject_cast<QQuickWindow *>(host.create());
        QVERIFY2(m_window, qPrintable(host.errorString()));
    }
    void cleanupTestCase()
    {
        delete m_window;
        qInstallMessageHandler(g_previous);
    }

    void sheetLoads_data()
    {
        QTest::addColumn<QString>("document");
        QTest::addColumn<QString>("language");
        const QStringList documents { "Register", "ForgotPasswd", "Update", "MsgCenterForm", "Feedback",
            "LevelInfo", "Tips", "VipUserPopup", "Setting" };
        for (const QString &language : { QString("en"), QString("zh") }) {
            for (const QString &document : documents)
                QTest::newRow(qPrintable(document + "_" + language)) << document << language;
        }
    }
    void sheetLoads()
    {
        QFETCH(QString, document);
        QFETCH(QString, language);
        g_warnings.clear();
        QMetaObject::invokeMethod(m_window, "useLanguage",
            Q_ARG(QVariant, installFolder() + "/Language/" + language + "_20240826.json"));
        m_window->setProperty("sheet", QUrl("qrc:/" + document + ".qml"));
        auto *loader = m_window->findChild<QQuickItem *>("loader");
        QVERIFY(loader);
        QTRY_VERIFY(loader->property("item").value<QObject *>() != nullptr);
        QObject *sheet = loader->property("item").value<QObject *>();
        QVERIFY(sheet->findChild<QQuickItem *>("sheetCard"));
        auto *title = sheet->findChild<QQuickItem *>("sheetTitle");
        QVERIFY(title);
        QVERIFY2(!title->property("text").toString().isEmpty(), "the sheet has a title in this language");
        QSignalSpy drawn(m_window, &QQuickWindow::frameSwapped);
        m_window->update();
        QVERIFY(drawn.wait(3000));
        QTest::qWait(150); // pictures load asynchronously
        QVERIFY2(g_warnings.isEmpty(), qPrintable(g_warnings.join("\n")));
        const QString dir = qEnvironmentVariable("KAVOLI_SCREENSHOT_DIR");
        if (!dir.isEmpty()) {
            QDir().mkpath(dir);
            QVERIFY(m_window->grabWindow().save(dir + "/" + document + "_" + language + ".png"));
        }
        m_window->setProperty("sheet", QUrl());
    }
};

QTEST_MAIN(TestEveryScreen)
#include "tst_every_screen.moc"
