// The texts of the screens: lookup, picture addresses, the fallback of a damaged file, reload mode.
#include "ui/ui_config.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QUrl>
#include <QtTest>

// Each test builds its language files in m_install, a temporary folder removed with the fixture,
// and points UiConfig at it through setInstallFolder, so no test reads a real install.
class TestUiConfig : public QObject
{
    Q_OBJECT
    QTemporaryDir m_install;

    // Writes bytes to a path relative to the install folder, creating missing parent folders
    // first, and returns the absolute path that tests compare with fileName(); qFatal stops the
    // whole run when the file can't be opened or is written short, so no test goes on without its
    // fixture.
    QString write(const QString &relative, const QByteArray &bytes)
    {
        const QString path = m_install.path() + "/" + relative;
        QDir().mkpath(QFileInfo(path).path());
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
            qFatal("cannot write %s", qPrintable(path));
        return path;
    }
    // Builds the smallest language file the tests need, one common.cancel text: "Abort" gives
    // {"common":{"cancel":"Abort"}}. The text is inserted unescaped, so callers pass plain words.
    static QByteArray language(const QByteArray &cancel)
    {
        return QByteArray("{\"common\":{\"cancel\":\"") + cancel + "\"}}";
    }

private slots:
    // Runs before every test function and every data row: wiping and recreating the folder keeps a
    // damaged file from one row, such as the French one, from being found by the next.
    void init()
    {
        QDir(m_install.path()).removeRecursively();
        QDir().mkpath(m_install.path());
    }

    void textsAndPictures()
    {
        const QString file = write("Language/en_20240826.json",
            "{\"login\":{\"title\":\"Sign in\",\"source\":\"bg.png\",\"img_logo\":\"logo.png\","
            "\"width\":320,\"nested\":{\"x\":1}}}");
        UiConfig config;
        config.setInstallFolder(m_install.path());
        // The name given to initConfig picks the picture folder: picture values resolve to file
        // URLs under json/<name>/ in the install folder, while the texts still come from the file
        // under Language.
        config.initConfig("kavoli");
        QCOMPARE(config.fileName(), file);
        // Texts and numbers come back as stored, source and img_logo come back as file URLs, and a
        // nested object, a missing key or an unknown screen each give an invalid QVariant.
        QCOMPARE(config.getUiData("login", "title").toString(), QString("Sign in"));
        QCOMPARE(config.getUiData("login", "width").toInt(), 320);
        const QString folder = m_install.path() + "/json/kavoli/";
        QCOMPARE(config.getUiData("login", "source").toString(),
            QUrl::fromLocalFile(folder + "bg.png").toString());
        QCOMPARE(config.GetPngPath("login", "img_logo").toString(),
            QUrl::fromLocalFile(folder + "logo.png").toString());
        QVERIFY(!config.getUiData("login", "nested").isValid());
        QVERIFY(!config.getUiData("login", "missing").isValid());
        QVERIFY(!config.getUiData("nobody", "title").isValid());
    }

    // A damaged file gives way to the shipped file of its language, and the screens are told to reload.
    void damagedFileFallsBack_data()
    {
        QTest::addColumn<QString>("damaged");
        QTest::addColumn<QString>("fallback");
        QTest::newRow("french") << "data/language/fr_20240826.json"
                                << "Language/fr.json";
        QTest::newRow("chinese") << "Language/zh_20240826.json"
                                 << "Language/zh.json";
        QTest::newRow("vietnamese") << "x/vi_1.json"
                                    << "Language/vi.json";
        QTest::newRow("unknown name") << "data/language/xx.json"
                                      << "Language/en.json";
    }
    void damagedFileFallsBack()
    {
        QFETCH(QString, damaged);
        QFETCH(QString, fallback);
        // The fallback follows the language code at the start of the damaged file's name, wherever
        // that file lies: fr_ under data/language gives Language/fr.json, vi_1 under x/ gives
        // Language/vi.json, and xx gives English.
        const QString broken = write(damaged, "{\"common\": {\"cancel\": ");
        const QString good = write(fallback, language("Fallback"));
        UiConfig config;
        config.setInstallFolder(m_install.path());
        config.SetFileName(broken);
        // cplusSignalUiReload is overloaded, so qOverload selects the (QString, int) signal to spy
        // on.
        QSignalSpy reload(&config, qOverload<QString, int>(&UiConfig::cplusSignalUiReload));
        config.initConfig("");
        QCOMPARE(config.fileName(), good);
        QCOMPARE(config.getUiData("common", "cancel").toString(), QString("Fallback"));
        QCOMPARE(reload.count(), 0); // the fallback parsed: nothing is left to reload
        QVERIFY(!config.GetJsonParseError());
    }

    // A damaged English fallback must not send the loader round in circles.
    void damagedFallbackEnds()
    {
        const QString broken = write("data/language/xx.json", "not json");
        write("Language/en.json", "[1, 2");
        UiConfig config;
        config.setInstallFolder(m_install.path());
        config.SetFileName(broken);
        QSignalSpy reload(&config, qOverload<QString, int>(&UiConfig::cplusSignalUiReload));
        // Both the chosen file and its English fallback fail to parse; initConfig still returns,
        // the error flag stays set and exactly one reload signal goes out, with "all" as its first
        // argument.
        config.initConfig("");
        QVERIFY(config.GetJsonParseError());
        QCOMPARE(reload.count(), 1);
        QCOMPARE(reload.first().at(0).toString(), QString("all"));
    }

    // Reload mode applies a file only when its bytes changed.
    void reloadAppliesChangesOnly()
    {
        const QString file = write("Language/en_20240826.json", language("Cancel"));
        UiConfig config;
        config.setInstallFolder(m_install.path());
        // In reload mode initConfig emits cplusSignalTimer once and applies the file with one
        // update; reloading unchanged bytes emits nothing, changed bytes emit one update whose
        // second argument is the new text, and fileName() keeps its path.
        config.SetIsUiReload(true);
        QSignalSpy updates(&config, &UiConfig::cplusSignalUpdateData);
        QSignalSpy timer(&config, &UiConfig::cplusSignalTimer);
        config.initConfig("");
        QCOMPARE(timer.count(), 1);
        QCOMPARE(updates.count(), 1);
        config.loadUiConfig();
        QCOMPARE(updates.count(), 1);
        write("Language/en_20240826.json", language("Abort"));
        config.loadUiConfig();
        QCOMPARE(updates.count(), 2);
        QCOMPARE(updates.last().at(1).toString(), QString("Abort"));
        QCOMPARE(config.getUiData("common", "cancel").toString(), QString("Abort"));
        QCOMPARE(config.fileName(), file);
    }

    // Outside reload mode every load is applied in full.
    void plainModeAppliesEveryLoad()
    {
        write("Language/en_20240826.json", language("Cancel"));
        UiConfig config;
        config.setInstallFolder(m_install.path());
        QSignalSpy updates(&config, &UiConfig::cplusSignalUpdateData);
        // Without SetIsUiReload the unchanged bytes are applied by initConfig and again by
        // loadUiConfig, giving two updates where reload mode gives one.
        config.initConfig("");
        config.loadUiConfig();
        QCOMPARE(updates.count(), 2);
    }

    // A file that cannot be opened keeps the texts in use.
    void unreadableFileKeepsTexts()
    {
        write("Language/en_20240826.json", language("Cancel"));
        UiConfig config;
        config.setInstallFolder(m_install.path());
        config.initConfig("");
        // loadUiConfig cannot open a file that doesn't exist, and the texts loaded before stay in
        // use rather than being cleared.
        config.SetFileName(m_install.path() + "/Language/gone.json");
        config.loadUiConfig();
        QCOMPARE(config.getUiData("common", "cancel").toString(), QString("Cancel"));
    }
};

QTEST_GUILESS_MAIN(TestUiConfig)
#include "tst_ui_config.moc"
