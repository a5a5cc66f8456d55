// The local service's address probe, asked directly and through a real SOCKS5 proxy (microsocks) whose
// outgoing connections leave from 127.0.0.2, as a bound port's line would.
#include "dev_service.h"
#include "loopback.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QtTest>

namespace {

// Polls the port up to 100 times, each a connect attempt of up to 100 ms followed by a 20 ms
// pause, so a slow starter gets roughly 12 seconds; returns true on the first accepted connection.
bool waitListening(int port)
{
    for (int i = 0; i < 100; ++i) {
        // A fresh socket each round, dropped at the end of the iteration, so a successful probe
        // leaves no connection open.
        QTcpSocket s;
        s.connectToHost(QHostAddress::LocalHost, quint16(port));
        if (s.waitForConnected(100))
            return true;
        QTest::qWait(20);
    }
    return false;
}

} // namespace

class TestDevServiceProbe : public QObject
{
    Q_OBJECT
    DevService m_service;
    // The SOCKS5 proxy process, started once in initTestCase and killed in cleanupTestCase.
    QProcess m_socks;
    int m_socksPort = 0;

    // curl runs silent but with errors shown, and is capped at 10 s so it gives up before the 15 s
    // wait here; only stdout is returned, so a failed request yields an empty body that fails the
    // comparisons.
    QByteArray curl(const QStringList &args)
    {
        QProcess p;
        p.start("curl", QStringList { "-sS", "--max-time", "10" } + args);
        p.waitForFinished(15000);
        return p.readAllStandardOutput();
    }

private slots:
    void initTestCase();
    void cleanupTestCase();
    void answersTheCallersAddress_data();
    void answersTheCallersAddress();
};

void TestDevServiceProbe::initTestCase()
{
    // The service starts before the tool check, so a broken service fails the run rather than
    // being skipped.
    QVERIFY2(m_service.start(), qPrintable(m_service.errorString()));
    if (QStandardPaths::findExecutable("microsocks").isEmpty()
        || QStandardPaths::findExecutable("curl").isEmpty())
        QSKIP("microsocks and curl are needed (scripts/deps installs them)");
    m_socksPort = freeLoopbackPort();
    m_socks.start("microsocks", { "-i", "127.0.0.1", "-p", QString::number(m_socksPort), "-b", "127.0.0.2" });
    QVERIFY(m_socks.waitForStarted(5000));
    // A started process need not be listening yet; waiting for the port keeps the first proxied
    // request from racing it.
    QVERIFY(waitListening(m_socksPort));
}

void TestDevServiceProbe::cleanupTestCase()
{
    m_socks.kill();
    m_socks.waitForFinished(3000);
}

void TestDevServiceProbe::answersTheCallersAddress_data()
{
    QTest::addColumn<bool>("throughProxy");
    QTest::addColumn<QString>("query");
    QTest::addColumn<QStringList>("headers");
    QTest::addColumn<QString>("address");
    QTest::addColumn<bool>("json");
    // The expected answer is the caller's address: exact text with a newline, or JSON when asked
    // for by query or by Accept header.
    QTest::newRow("direct, text") << false << "" << QStringList() << "127.0.0.1" << false;
    QTest::newRow("direct, json by query") << false << "?format=json" << QStringList() << "127.0.0.1" << true;
    QTest::newRow("direct, json by Accept")
        << false << "" << QStringList { "-H", "Accept: application/json" } << "127.0.0.1" << true;
    QTest::newRow("through SOCKS5, text") << true << "" << QStringList() << "127.0.0.2" << false;
    QTest::newRow("through SOCKS5, json") << true << "?format=json" << QStringList() << "127.0.0.2" << true;
}

void TestDevServiceProbe::answersTheCallersAddress()
{
    QFETCH(bool, throughProxy);
    QFETCH(QString, query);
    QFETCH(QStringList, headers);
    QFETCH(QString, address);
    QFETCH(bool, json);
    QStringList args = headers;
    if (throughProxy)
        args << "-x" << QStringLiteral("socks5h://127.0.0.1:%1").arg(m_socksPort);
    args << m_service.baseUrl() + "/probe/ip" + query;
    const QByteArray body = curl(args);
    if (!json) {
        QCOMPARE(body, address.toLatin1() + "\n");
        return;
    }
    const QJsonObject o = QJsonDocument::fromJson(body).object();
    QCOMPARE(o.value("ip").toString(), address);
    // The caller's source port is ephemeral, so only a positive value is checked.
    QVERIFY(o.value("port").toInt() > 0);
}

QTEST_GUILESS_MAIN(TestDevServiceProbe)
#include "tst_devservice_probe.moc"
