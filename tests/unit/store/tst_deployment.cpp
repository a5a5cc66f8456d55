/*
 * Checks how Deployment settles its settings: built-in defaults first, then values from an INI
 * file, then environment variables that take priority, with unusable values dropped back to
 * defaults. Most tests pass a file path and a QProcessEnvironment they fill themselves, so only
 * the given variables count. instanceReadsTheEnvironment instead checks the shared instance
 * against variables set for the test run.
 */
#include "store/deployment.h"
#include "test_files.h"

#include <QTemporaryDir>
#include <QtTest>

class TestDeployment : public QObject
{
    Q_OBJECT

private slots:
    void defaults();
    void fileThenEnvironment_data();
    void fileThenEnvironment();
    void badValuesAreIgnored();
    void missingOrDamagedFile();
    void instanceReadsTheEnvironment();
};

void TestDeployment::defaults()
{
    // Default-constructed values; signToken is only checked to be non-empty.
    const Deployment d;
    QCOMPARE(d.fileKey(), QByteArray("m3Kp8vR2tW5s"));
    QCOMPARE(d.agentToken(), QByteArray("zqxwvcebrntmyulipokajshdgfmxnbvq"));
    QCOMPARE(d.clientBaseUrl(), QStringLiteral("https://api.kavoliproxy.com"));
    QCOMPARE(d.apiBaseUrl(), QStringLiteral("https://api.kavoliproxy.com"));
    QCOMPARE(d.testBaseUrl(), QStringLiteral("http://127.0.0.1:18080"));
    QCOMPARE(d.downloadBaseUrl(), QStringLiteral("https://download.kavoliproxy.com"));
    QCOMPARE(d.resourceBaseUrl(), QStringLiteral("https://res.kavoliproxy.com"));
    QCOMPARE(d.webBaseUrl(), QStringLiteral("https://www.kavoliproxy.com"));
    QVERIFY(!d.signToken().isEmpty());
    QCOMPARE(d.requestTimeoutMs(), 50000);
    QCOMPARE(d.extraCaCertificate(), QString());
}

void TestDeployment::fileThenEnvironment_data()
{
    QTest::addColumn<QByteArray>("ini");
    QTest::addColumn<QStringList>("env"); // NAME=value
    QTest::addColumn<QString>("apiBase");
    QTest::addColumn<QString>("clientBase");
    QTest::addColumn<QString>("downloadBase");
    QTest::addColumn<int>("timeoutMs");
    QTest::addColumn<QByteArray>("fileKey");

    // The file's API base ends in a slash and the expected value has none, so a trailing slash is
    // dropped.
    const QByteArray ini
        = "[General]\napiBaseUrl=http://file-api.test/\nclientBaseUrl=http://file-client.test\n"
          "downloadBaseUrl=http://file-dl.test\nrequestTimeoutMs=3000\nfileKey=fileKeyFromIni\n";
    QTest::newRow("file only") << ini << QStringList() << "http://file-api.test"
                               << "http://file-client.test"
                               << "http://file-dl.test" << 3000 << QByteArray("fileKeyFromIni");
    // Only the API base is set in the environment, yet the client base follows it and overrides
    // the file's client value, while the download base still comes from the file.
    QTest::newRow("env over file") << ini
                                   << QStringList { "KAVOLI_API_BASE=http://127.0.0.1:5555",
                                          "KAVOLI_REQUEST_TIMEOUT_MS=200", "KAVOLI_FILE_KEY=envKey" }
                                   << "http://127.0.0.1:5555"
                                   << "http://127.0.0.1:5555"
                                   << "http://file-dl.test" << 200 << QByteArray("envKey");
    // No INI file: the API and client bases keep their defaults, the download base comes from the
    // environment, and the timeout stays 50000 with the default key.
    QTest::newRow("env only") << QByteArray() << QStringList { "KAVOLI_DOWNLOAD_BASE=http://dl.test" }
                              << "https://api.kavoliproxy.com"
                              << "https://api.kavoliproxy.com"
                              << "http://dl.test" << 50000 << QByteArray("m3Kp8vR2tW5s");
}

void TestDeployment::fileThenEnvironment()
{
    QFETCH(QByteArray, ini);
    QFETCH(QStringList, env);
    QFETCH(QString, apiBase);
    QFETCH(QString, clientBase);
    QFETCH(QString, downloadBase);
    QFETCH(int, timeoutMs);
    QFETCH(QByteArray, fileKey);
    QTemporaryDir dir;
    const QString path = dir.filePath("config/deployment.ini");
    // An empty ini means no file is written, so the path names a missing file.
    if (!ini.isEmpty()) {
        QVERIFY(QDir().mkpath(dir.filePath("config")));
        QVERIFY(writeBytes(path, ini));
    }
    QProcessEnvironment environment;
    for (const QString &pair : env)
        environment.insert(pair.section('=', 0, 0), pair.section('=', 1));
    const Deployment d(path, environment);
    QCOMPARE(d.apiBaseUrl(), apiBase);
    QCOMPARE(d.clientBaseUrl(), clientBase);
    QCOMPARE(d.downloadBaseUrl(), downloadBase);
    QCOMPARE(d.requestTimeoutMs(), timeoutMs);
    QCOMPARE(d.fileKey(), fileKey);
    // No row sets the agent token, so it stays at its default.
    QCOMPARE(d.agentToken(), QByteArray("zqxwvcebrntmyulipokajshdgfmxnbvq"));
}

void TestDeployment::badValuesAreIgnored()
{
    QProcessEnvironment env;
    // A non-numeric timeout and a whitespace-only key are each warned about and replaced by
    // defaults; the other variables are taken as given, the test base losing its trailing slash.
    env.insert("KAVOLI_REQUEST_TIMEOUT_MS", "soon");
    env.insert("KAVOLI_FILE_KEY", "   ");
    env.insert("KAVOLI_AGENT_TOKEN", "tok");
    env.insert("KAVOLI_CA_CERT", "/etc/test-ca.pem");
    env.insert("KAVOLI_SIGN", "s1");
    env.insert("KAVOLI_TEST_BASE", "http://127.0.0.1:9/");
    env.insert("KAVOLI_RESOURCE_BASE", "http://res.test");
    env.insert("KAVOLI_WEB_BASE", "http://web.test");
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("requestTimeoutMs.*soon.*ignored"));
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("empty fileKey.*ignored"));
    // An empty path means no file is read.
    const Deployment d(QString(), env);
    QCOMPARE(d.requestTimeoutMs(), 50000);
    QCOMPARE(d.fileKey(), QByteArray("m3Kp8vR2tW5s"));
    QCOMPARE(d.agentToken(), QByteArray("tok"));
    QCOMPARE(d.extraCaCertificate(), QStringLiteral("/etc/test-ca.pem"));
    QCOMPARE(d.signToken(), QStringLiteral("s1"));
    QCOMPARE(d.testBaseUrl(), QStringLiteral("http://127.0.0.1:9"));
    QCOMPARE(d.resourceBaseUrl(), QStringLiteral("http://res.test"));
    QCOMPARE(d.webBaseUrl(), QStringLiteral("http://web.test"));
}

void TestDeployment::missingOrDamagedFile()
{
    QTemporaryDir dir;
    const Deployment missing(dir.filePath("config/deployment.ini"), QProcessEnvironment());
    QCOMPARE(missing.apiBaseUrl(), QStringLiteral("https://api.kavoliproxy.com"));

    // Twenty bytes with NUL, 0xff and stray brackets; reading must fall back to defaults rather
    // than fail.
    QVERIFY(writeBytes(dir.filePath("deployment.ini"), QByteArray("\0\xff[[[\nnot ini at all", 20)));
    const Deployment damaged(dir.filePath("deployment.ini"), QProcessEnvironment());
    QCOMPARE(damaged.fileKey(), QByteArray("m3Kp8vR2tW5s"));
    QCOMPARE(damaged.apiBaseUrl(), QStringLiteral("https://api.kavoliproxy.com"));
}

void TestDeployment::instanceReadsTheEnvironment()
{
    // The test runs with KAVOLI_WEB_BASE and KAVOLI_REQUEST_TIMEOUT_MS set (see CMakeLists.txt).
    const Deployment &d = Deployment::instance();
    // Two calls return the same object.
    QCOMPARE(&d, &Deployment::instance());
    QCOMPARE(d.webBaseUrl(), QStringLiteral("http://web.test"));
    QCOMPARE(d.requestTimeoutMs(), 1234);
    // The default INI path is a config folder next to the executable.
    QCOMPARE(Deployment::defaultIniPath(), QCoreApplication::applicationDirPath() + "/config/deployment.ini");
}

QTEST_GUILESS_MAIN(TestDeployment)
#include "tst_deployment.moc"
