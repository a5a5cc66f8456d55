#pragma once

#include <QProcessEnvironment>
#include <QString>

// The one place holding the values that tie this build to a deployment: service hosts, the keys of the
// scrambled text format, the request sign token and watchdog. Defaults are built in; the install folder's
// "config/deployment.ini" overrides them, and environment variables override both, so a demo or a test can
// point every program at local services.
//
// "config/deployment.ini" keys (plain INI, no group needed): fileKey, agentToken, clientBaseUrl, apiBaseUrl,
// testBaseUrl, downloadBaseUrl, resourceBaseUrl, webBaseUrl, signToken, requestTimeoutMs, extraCaCertificate,
// transitApiPort, probeUrl. Environment: KAVOLI_API_BASE (both service bases), KAVOLI_TEST_BASE,
// KAVOLI_DOWNLOAD_BASE, KAVOLI_RESOURCE_BASE, KAVOLI_WEB_BASE, KAVOLI_CA_CERT, KAVOLI_REQUEST_TIMEOUT_MS,
// KAVOLI_FILE_KEY, KAVOLI_AGENT_TOKEN, KAVOLI_SIGN, KAVOLI_TRANSIT_API_PORT, KAVOLI_PROBE_URL. Empty keys and
// hosts, non-positive time-outs and ports outside 1-65535 are ignored with a warning.
class Deployment
{
public:
    // Built-in defaults only.
    Deployment();
    // Defaults, then the INI file at iniPath (skipped when empty or missing), then env.
    Deployment(const QString &iniPath, const QProcessEnvironment &env);

    // Process-wide values, loaded once (thread-safe) from the install folder's file and the environment.
    static const Deployment &instance();
    // Install-folder file read by instance().
    static QString defaultIniPath();

    QByteArray fileKey() const { return m_fileKey; }
    QByteArray agentToken() const { return m_agentToken; }
    QString clientBaseUrl() const { return m_clientBaseUrl; }
    QString apiBaseUrl() const { return m_apiBaseUrl; }
    QString testBaseUrl() const { return m_testBaseUrl; }
    QString downloadBaseUrl() const { return m_downloadBaseUrl; }
    QString resourceBaseUrl() const { return m_resourceBaseUrl; }
    QString webBaseUrl() const { return m_webBaseUrl; }
    QString signToken() const { return m_signToken; }
    int requestTimeoutMs() const { return m_requestTimeoutMs; }
    // Control port of the local transit service.
    int transitApiPort() const { return m_transitApiPort; }
    // Address a bound port is checked against: it answers the caller's address as plain text. Without a
    // value of its own, the client service's "/probe/ip".
    QString probeUrl() const;
    QString extraCaCertificate() const { return m_extraCaCertificate; }

private:
    void loadIni(const QString &iniPath);
    void loadEnvironment(const QProcessEnvironment &env);
    void setValue(const QString &name, const QString &value, const QString &origin);

    QByteArray m_fileKey;
    QByteArray m_agentToken;
    QString m_clientBaseUrl;
    QString m_apiBaseUrl;
    QString m_testBaseUrl;
    QString m_downloadBaseUrl;
    QString m_resourceBaseUrl;
    QString m_webBaseUrl;
    QString m_signToken;
    int m_requestTimeoutMs;
    int m_transitApiPort;
    QString m_probeUrl;
    QString m_extraCaCertificate;
};
