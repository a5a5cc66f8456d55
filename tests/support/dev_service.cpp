/*
 * Runs the local service as a child process for one test and sends requests to its control paths
 * over HTTP. start() launches it on port 0 with stderr forwarded and reads its first stdout line,
 * which must be the listening banner. The URL captured from that banner becomes m_baseUrl, and
 * call() builds every control request on it, so start() has to succeed before fault(), reset() or
 * last() are used. Each of those three wraps call() and counts only HTTP 200 as success.
 */
#include "dev_service.h"

#include <QEventLoop>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QSslConfiguration>
#include <QSslError>
#include <QTimer>

DevService::~DevService()
{
    if (m_process.state() != QProcess::NotRunning) {
        m_process.terminate();
        // terminate() only asks the process to end. If it has not ended within 3 s it is killed,
        // and the second wait reaps it so the QProcess is not destroyed while running.
        if (!m_process.waitForFinished(3000))
            m_process.kill();
        m_process.waitForFinished(3000);
    }
}

QString DevService::programPath()
{
    const QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    if (env.contains("KAVOLI_DEVSERVICE"))
        return env.value("KAVOLI_DEVSERVICE");
    // If KAVOLI_BUILD_DIR is unset, its value is empty and the path becomes
    // /bin/kavoli-devservice.
    return env.value("KAVOLI_BUILD_DIR") + "/bin/kavoli-devservice";
}

bool DevService::start(const QStringList &extraArgs)
{
    m_process.setProgram(programPath());
    // Port 0 lets the service pick a free port itself, which is why the URL can only be learned
    // from the banner.
    m_process.setArguments(QStringList { "--port", "0" } + extraArgs);
    m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_process.start();
    if (!m_process.waitForStarted(5000)) {
        m_error = "cannot start " + programPath() + ": " + m_process.errorString();
        return false;
    }
    const QRegularExpression banner("^kavoli-devservice listening on (https?://127\\.0\\.0\\.1:\\d+)\\s*$");
    // The loop keeps going while data arrives within 10 s or a whole line is already buffered, and
    // a partial line just loops back to wait. Only the first complete line is judged: a match sets
    // m_baseUrl and anything else fails.
    while (m_process.waitForReadyRead(10000) || m_process.canReadLine()) {
        if (!m_process.canReadLine())
            continue;
        const QString line = QString::fromUtf8(m_process.readLine());
        const auto match = banner.match(line);
        if (match.hasMatch()) {
            m_baseUrl = match.captured(1);
            return true;
        }
        m_error = "unexpected first line: " + line;
        return false;
    }
    m_error = "no banner from the local service";
    return false;
}

QByteArray DevService::call(
    const QByteArray &method, const QString &path, const QByteArray &body, int *status)
{
    QNetworkAccessManager manager;
    QNetworkRequest request(QUrl(m_baseUrl + path));
    request.setHeader(QNetworkRequest::ContentTypeHeader, "application/json");
    // Control calls trust the test service whatever its certificate.
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    tls.setPeerVerifyMode(QSslSocket::VerifyNone);
    request.setSslConfiguration(tls);
    QNetworkReply *reply = manager.sendCustomRequest(request, method, body);
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    QTimer::singleShot(10000, &loop, &QEventLoop::quit);
    loop.exec();
    *status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const QByteArray answer = reply->readAll();
    delete reply;
    return answer;
}

bool DevService::fault(const QJsonObject &fault)
{
    int status = 0;
    call("POST", "/__control/fault", QJsonDocument(fault).toJson(QJsonDocument::Compact), &status);
    return status == 200;
}

bool DevService::reset()
{
    int status = 0;
    call("POST", "/__control/reset", "{}", &status);
    return status == 200;
}

QJsonObject DevService::last(const QString &path)
{
    int status = 0;
    const QByteArray answer
        = call("GET", "/__control/last?path=" + QUrl::toPercentEncoding(path), {}, &status);
    return status == 200 ? QJsonDocument::fromJson(answer).object() : QJsonObject();
}
