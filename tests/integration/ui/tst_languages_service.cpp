// Languages as a user meets them: the first choice from the system's locale, the service's list with
// flags, switching to a language whose file is fetched, checked and kept, and the refusal of a bad file.
#include "client_fixture.h"

#include "controller/controller.h"
#include "ui/ui_config.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QLocale>
#include <QSignalSpy>
#include <QtTest>

class TestLanguagesService : public QObject
{
    Q_OBJECT
    ClientFixture m_client;
    Controller *c() { return m_client.controller; }
    QString installFolder() const { return qEnvironmentVariable("KAVOLI_BUILD_DIR") + "/bin"; }

    // Asks for the list and waits for every entry to show.
    QSignalSpy *listLanguages()
    {
        auto *shown = new QSignalSpy(c(), &Controller::qml_language_showlist);
        c()->searchLanguageList();
        if (!QTest::qWaitFor([&] { return shown->count() >= 7; }, 10000))
            qWarning("language list did not show");
        return shown;
    }
    static QString fileText(const QString &path, const char *uid, const char *key)
    {
        UiConfig config;
        config.SetFileName(path);
        config.loadUiConfig();
        return config.getUiData(uid, key).toString();
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_client.setUp(3000));
        c()->setInstallFolder(installFolder());
        QVERIFY(QFileInfo(installFolder() + "/Language/en_20240826.json").isFile());
    }
    void init()
    {
        c()->setIsChangeLan(false);
        c()->setconfigdata("Tamselini", "language", "");
        c()->setconfigdata("Tamselini", "languagecode", "");
        QDir(c()->languageFolder()).removeRecursively();
        QVERIFY(m_client.service.reset());
    }

    void firstChoiceFromLocale_data()
    {
        QTest::addColumn<QLocale::Language>("locale");
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("announced");
        QTest::newRow("german") << QLocale::German << "en"
                                << "/Language/en_20240826.json";
        QTest::newRow("english") << QLocale::English << "en"
                                 << "/Language/en_20240826.json";
        QTest::newRow("chinese") << QLocale::Chinese << "zh-tw"
                                 << "/Language/zh_20240826.json";
        // Not shipped: English shows until the list brings the French file.
        QTest::newRow("french") << QLocale::French << "fr"
                                << "/Language/en_20240826.json";
    }
    void firstChoiceFromLocale()
    {
        QFETCH(QLocale::Language, locale);
        QFETCH(QString, code);
        QFETCH(QString, announced);
        QLocale::setDefault(QLocale(locale));
        QSignalSpy choice(c(), &Controller::qml_choice_language);
        c()->init_language();
        QLocale::setDefault(QLocale::c());
        QCOMPARE(choice.count(), 1);
        QCOMPARE(choice.first().at(0).toString(), installFolder() + announced);
        QCOMPARE(c()->readconfigdata("Tamselini", "languagecode"), code);
        QCOMPARE(c()->getLanguageCode(), code);
    }

    // The stored choice wins over the locale at the next start.
    void storedChoiceKept()
    {
        const QString zh = installFolder() + "/Language/zh_20240826.json";
        c()->setconfigdata("Tamselini", "language", zh);
        c()->setconfigdata("Tamselini", "languagecode", "zh-tw");
        QLocale::setDefault(QLocale(QLocale::German));
        QSignalSpy choice(c(), &Controller::qml_choice_language);
        c()->init_language();
        QLocale::setDefault(QLocale::c());
        QCOMPARE(choice.count(), 1);
        QCOMPARE(choice.first().at(0).toString(), zh);
        QCOMPARE(c()->getLanguageCode(), QString("zh-tw"));
    }

    // Every listed language shows with its flag; the flags are kept for the next time.
    void listShowsLanguagesWithFlags()
    {
        c()->setconfigdata("Tamselini", "languagecode", "en");
        QSignalSpy current(c(), &Controller::qml_languageshow);
        QScopedPointer<QSignalSpy> shown(listLanguages());
        QStringList names;
        for (const QList<QVariant> &entry : *shown)
            names << entry.at(0).toString();
        QCOMPARE(names,
            QStringList({ "English", "繁體中文", "Bahasa Indonesia", "Nederlands", "Français", "ไทย",
                "Tiếng Việt" }));
        QCOMPARE(current.count(), 1);
        QCOMPARE(current.first().at(0).toString(), QString("English"));
        const QString flag = c()->languageFlagFolder() + "fr.png";
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(flag).size() > 0, 10000);
        shown.reset(listLanguages());
        QCOMPARE(shown->at(4).at(1).toString(), QUrl::fromLocalFile(flag).toString());
    }

    // A served language: fetched into the data folder, checked against the listed MD5, then switched to.
    void servedLanguageFetchedAndSwitched()
    {
        delete listLanguages();
        QSignalSpy choice(c(), &Controller::qml_choice_language);
        QSignalSpy notice(c(), &Controller::proxyClientMessage);
        c()->choiceLanguageList("Français");
        QTRY_COMPARE_WITH_TIMEOUT(choice.count(), 1, 10000);
        const QString path = c()->languageFolder() + "fr.json";
        QCOMPARE(choice.first().at(0).toString(), path);
        QCOMPARE(fileText(path, "common", "cancel"), QString("Annuler"));
        QCOMPARE(c()->readconfigdata("Tamselini", "languagecode"), QString("fr"));
        QCOMPARE(c()->readconfigdata("Tamselini", "language"), path);
        QVERIFY(notice.count() >= 1);
        QCOMPARE(notice.last().at(0).toInt(), 30);
        QVERIFY(notice.last().at(1).toBool());

        // Chosen again: the kept copy is used at once, nothing is fetched.
        choice.clear();
        c()->choiceLanguageList("Français");
        QCOMPARE(choice.count(), 1);
        QCOMPARE(choice.first().at(0).toString(), path);
    }

    // A shipped language needs no fetch.
    void shippedLanguageSwitchesAtOnce()
    {
        delete listLanguages();
        QSignalSpy choice(c(), &Controller::qml_choice_language);
        c()->choiceLanguageList("繁體中文");
        QCOMPARE(choice.count(), 1);
        QCOMPARE(choice.first().at(0).toString(), installFolder() + "/Language/zh_20240826.json");
        QCOMPARE(fileText(choice.first().at(0).toString(), "common", "cancel"), QString("取消"));
        QVERIFY(!QFileInfo(c()->languageFolder() + "zh-tw.json").exists());
    }

    // A download that is not the listed file is refused and leaves no file behind.
    void badDownloadRefused_data()
    {
        QTest::addColumn<QString>("mode");
        QTest::newRow("no JSON") << "notjson";
        // A JSON object, but not the listed file: only its MD5 tells.
        QTest::newRow("another JSON document") << "error";
        QTest::newRow("connection dropped") << "drop";
        QTest::newRow("http error") << "http";
    }
    void badDownloadRefused()
    {
        QFETCH(QString, mode);
        delete listLanguages();
        QVERIFY(m_client.service.fault(
            { { "path", "/files/language/nl.json" }, { "mode", mode }, { "code", 500 }, { "msg", "down" } }));
        QSignalSpy choice(c(), &Controller::qml_choice_language);
        QSignalSpy notice(c(), &Controller::proxyClientMessage);
        c()->choiceLanguageList("Nederlands");
        QTRY_VERIFY_WITH_TIMEOUT(!notice.isEmpty() && notice.last().at(0).toInt() == 30, 10000);
        QVERIFY(!notice.last().at(1).toBool());
        QCOMPARE(choice.count(), 0);
        QVERIFY(!QFileInfo(c()->languageFolder() + "nl.json").exists());
    }

    // A kept copy that is no longer the listed file is fetched again when the list arrives.
    void staleCopyFetchedAgain()
    {
        QDir().mkpath(c()->languageFolder());
        const QString path = c()->languageFolder() + "id.json";
        QFile stale(path);
        QVERIFY(stale.open(QIODevice::WriteOnly));
        stale.write("{\"common\":{\"cancel\":\"old\"}}");
        stale.close();
        c()->setconfigdata("Tamselini", "languagecode", "id");
        QSignalSpy choice(c(), &Controller::qml_choice_language);
        delete listLanguages();
        QTRY_COMPARE_WITH_TIMEOUT(choice.count(), 1, 10000);
        QCOMPARE(choice.first().at(0).toString(), path);
        QCOMPARE(fileText(path, "common", "cancel"), QString("Batal"));
    }

    // Translators' mode reads the install folder only and leaves the data folder alone.
    void translatorsModeTouchesNoDataFile()
    {
        delete listLanguages();
        c()->setconfigdata("Tamselini", "languagecode", "en");
        c()->setIsChangeLan(true);
        QSignalSpy choice(c(), &Controller::qml_choice_language);
        c()->choiceLanguageList("Tiếng Việt");
        QCOMPARE(choice.count(), 1);
        QCOMPARE(choice.first().at(0).toString(), installFolder() + "/Language/vi_20240826.json");
        QCOMPARE(c()->getLanguageCode(), QString("vi"));
        QCOMPARE(c()->readconfigdata("Tamselini", "languagecode"), QString("en"));
        QTest::qWait(300);
        QVERIFY(!QFileInfo(c()->languageFolder() + "vi.json").exists());
    }
};

QTEST_GUILESS_MAIN(TestLanguagesService)
#include "tst_languages_service.moc"
