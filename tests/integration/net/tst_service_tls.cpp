/*
 * Starts one HTTPS dev service that writes its CA certificate into a temporary folder. The tests
 * then reach that service in three ways: a plain QNetworkAccessManager fetch using the
 * configuration from serviceTlsConfiguration, the controller's form request with the CA path given
 * through the environment, and a blocking picture download on a worker thread with a 1000 ms
 * limit. Every row shares the service and the CA file, so initTestCase must run first.
 * blockingDownloadOnWorker resets the service on each row, so a delay fault set by one row does
 * not reach the next.
 */
#include "controller/controller.h"
#include "dev_service.h"
#include "net/blocking_request.h"
#include "net/tls_policy.h"
#include "signal_log.h"

#include <QHttpMultiPart>
#include <QImage>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>

// The service's certificate is checked: without its CA the client refuses the connection, with the
// deployment's extra CA it talks.
class TestServiceTls : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void policy_data();
    void policy();
    void controllerTrustsTheDeploymentCa();
    void blockingDownloadOnWorker_data();
    void blockingDownloadOnWorker();

private:
    static QNetworkReply::NetworkError fetch(const QString &url, const QSslConfiguration &tls);

    QTemporaryDir m_dir;
    DevService m_service;
    QString m_caFile;
};

void TestServiceTls::initTestCase()
{
    // HOME points at the temporary folder and test mode is on, so the client's config and data
    // files are written there during the run.
    qputenv("HOME", m_dir.path().toUtf8());
    QStandardPaths::setTestModeEnabled(true);
    m_caFile = m_dir.filePath("ca.pem");
    // "--ca-out" has the service write its CA to m_caFile, the only file later rows add to their
    // trust.
    QVERIFY2(m_service.start({ "--https", "--ca-out", m_caFile }), qPrintable(m_service.errorString()));
    QVERIFY(m_service.baseUrl().startsWith("https://"));
    QVERIFY(QFile::exists(m_caFile));
}

QNetworkReply::NetworkError TestServiceTls::fetch(const QString &url, const QSslConfiguration &tls)
{
    QNetworkAccessManager manager;
    QNetworkRequest request { QUrl(url) };
    request.setSslConfiguration(tls);
    QNetworkReply *reply = manager.get(request);
    QSignalSpy finished(reply, &QNetworkReply::finished);
    // The result of wait is not checked, so after 10 s the reply's error is read as it stands.
    finished.wait(10000);
    const QNetworkReply::NetworkError error = reply->error();
    // The error is copied out before the reply is deleted.
    delete reply;
    return error;
}

void TestServiceTls::policy_data()
{
    QTest::addColumn<QString>("caFile");
    QTest::addColumn<bool>("accepted");
    // An empty name becomes a null QString, so only the system CAs are trusted; they lack the
    // service's CA and the handshake fails.
    QTest::newRow("system CAs only") << "" << false;
    // An unreadable CA file must log the matched warning and then fails like the row that trusts
    // only the system CAs.
    QTest::newRow("missing CA file") << "missing.pem" << false;
    QTest::newRow("deployment CA") << "ca.pem" << true;
}

void TestServiceTls::policy()
{
    QFETCH(QString, caFile);
    QFETCH(bool, accepted);
    if (caFile == "missing.pem")
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("<TLS>: cannot read the CA certificate.*"));
    const QSslConfiguration tls
        = serviceTlsConfiguration(caFile.isEmpty() ? QString() : m_dir.filePath(caFile));
    // Even with no readable CA, the configuration still verifies the peer and asks for TLS 1.2 or
    // later.
    QCOMPARE(tls.peerVerifyMode(), QSslSocket::VerifyPeer);
    QCOMPARE(tls.protocol(), QSsl::TlsV1_2OrLater);
    const QNetworkReply::NetworkError error = fetch(m_service.baseUrl() + "/files/flags/us.png", tls);
    if (accepted)
        QCOMPARE(error, QNetworkReply::NoError);
    else
        QCOMPARE(error, QNetworkReply::SslHandshakeFailedError);
}

void TestServiceTls::controllerTrustsTheDeploymentCa()
{
    // Set before the controller is first fetched in this test, so it can take both the API base
    // and the extra CA from them.
    qputenv("KAVOLI_API_BASE", m_service.baseUrl().toUtf8());
    qputenv("KAVOLI_CA_CERT", m_caFile.toUtf8());
    Controller *controller = Controller::getInstance();
    SignalLog signalLog(controller);
    auto *body = new QHttpMultiPart(QHttpMultiPart::FormDataType);
    Controller::addFormField(body, "remark", QStringLiteral("x"));
    controller->sendRequest(controller->apiBaseUrl() + "/api/collect_remark", body);
    // The answer got through TLS to its handler, which reports the service's refusal of the bare request.
    QTRY_COMPARE_WITH_TIMEOUT(signalLog.emitted(), QStringList { "proxyClientMessage" }, 10000);
}

// Picture downloads run on worker threads with the settings handed to them: the CA they trust and the time
// after which they give up.
void TestServiceTls::blockingDownloadOnWorker_data()
{
    QTest::addColumn<bool>("withCa");
    QTest::addColumn<int>("serviceDelayMs");
    QTest::addColumn<bool>("saved");
    QTest::newRow("deployment CA") << true << 0 << true;
    QTest::newRow("system CAs only") << false << 0 << false;
    // The 3000 ms delay outlasts the 1000 ms limit set in the settings, so this download must give
    // up.
    QTest::newRow("answer after the time-out") << true << 3000 << false;
}

void TestServiceTls::blockingDownloadOnWorker()
{
    QFETCH(bool, withCa);
    QFETCH(int, serviceDelayMs);
    QFETCH(bool, saved);
    // Clears any fault left by an earlier row.
    QVERIFY(m_service.reset());
    if (serviceDelayMs > 0)
        QVERIFY(m_service.fault(
            { { "path", "/files/flags/us.png" }, { "mode", "delay" }, { "ms", serviceDelayMs } }));
    // 1000 is the time in ms after which the download gives up.
    const BlockingRequestSettings settings { serviceTlsConfiguration(withCa ? m_caFile : QString()), 1000 };
    const QString target = m_dir.filePath("us.png");
    QFile::remove(target);
    // Starts as the opposite of the expected value, so a worker that never assigns it fails the
    // comparison.
    bool result = !saved;
    QThread *worker = QThread::create([&]() {
        if (!saved)
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression("downloadToFile:.*"));
        result = blocking::downloadImage(m_service.baseUrl() + "/files/flags/us.png", target, settings);
    });
    worker->start();
    // The lambda captures locals by reference, so the worker must finish before this function
    // returns.
    QVERIFY(worker->wait(15000));
    delete worker;
    QCOMPARE(result, saved);
    // The file was removed before the run, so a null image means nothing readable was saved.
    QCOMPARE(QImage(target).isNull(), !saved);
}

QTEST_GUILESS_MAIN(TestServiceTls)
#include "tst_service_tls.moc"
