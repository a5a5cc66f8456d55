/*
 * Resolves deployment values in three layers: built-in defaults from the constructor, then the
 * keys in kIniKeys read from an INI file, then the variables in kEnvToKey. Both sources funnel
 * into setValue, which trims the text, checks numbers and non-empty text, strips trailing slashes
 * from host bases and stores the result. A later layer therefore overrides only what it actually
 * sets. instance() builds one process-wide copy on first use.
 */
#include "store/deployment.h"

#include "store/store_log.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QSettings>
#include <QStringList>

namespace {

// INI key of each value; the environment variables map onto the same names.
const char *const kEnvToKey[][2] = {
    { "KAVOLI_DOWNLOAD_BASE", "downloadBaseUrl" },
    { "KAVOLI_TEST_BASE", "testBaseUrl" },
    { "KAVOLI_RESOURCE_BASE", "resourceBaseUrl" },
    { "KAVOLI_WEB_BASE", "webBaseUrl" },
    { "KAVOLI_CA_CERT", "extraCaCertificate" },
    { "KAVOLI_REQUEST_TIMEOUT_MS", "requestTimeoutMs" },
    { "KAVOLI_FILE_KEY", "fileKey" },
    { "KAVOLI_AGENT_TOKEN", "agentToken" },
    { "KAVOLI_SIGN", "signToken" },
    { "KAVOLI_TRANSIT_API_PORT", "transitApiPort" },
    { "KAVOLI_PROBE_URL", "probeUrl" },
};

// The INI keys read, each handed to setValue under its own name.
const char *const kIniKeys[] = { "fileKey", "agentToken", "clientBaseUrl", "apiBaseUrl", "testBaseUrl",
    "downloadBaseUrl", "resourceBaseUrl", "webBaseUrl", "signToken", "requestTimeoutMs", "extraCaCertificate",
    "transitApiPort" };

QString withoutTrailingSlash(QString url)
{
    // Every trailing slash is removed, e.g. "host//" becomes "host", so paths can be appended
    // after a single "/".
    while (url.endsWith(QLatin1Char('/')))
        url.chop(1);
    return url;
}

} // namespace

// Defaults that stand when neither the INI file nor the environment overrides them; m_probeUrl and
// m_extraCaCertificate start empty.
Deployment::Deployment()
    : m_fileKey("m3Kp8vR2tW5s")
    , m_agentToken("zqxwvcebrntmyulipokajshdgfmxnbvq")
    , m_clientBaseUrl(QStringLiteral("https://api.kavoliproxy.com"))
    , m_apiBaseUrl(QStringLiteral("https://api.kavoliproxy.com"))
    , m_testBaseUrl(QStringLiteral("http://127.0.0.1:18080"))
    , m_downloadBaseUrl(QStringLiteral("https://download.kavoliproxy.com"))
    , m_resourceBaseUrl(QStringLiteral("https://res.kavoliproxy.com"))
    , m_webBaseUrl(QStringLiteral("https://www.kavoliproxy.com"))
    , m_signToken(QStringLiteral("5c2e9f0a7b3d41e68a0c4f2b9d7e1a36"))
    , m_requestTimeoutMs(50000)
    , m_transitApiPort(8890)
{ }

Deployment::Deployment(const QString &iniPath, const QProcessEnvironment &env)
    : Deployment()
{
    // Loading the environment second makes its values win over the INI file.
    loadIni(iniPath);
    loadEnvironment(env);
}

const Deployment &Deployment::instance()
{
    // A function-local static is initialised once, even with concurrent first calls; the INI file
    // and environment are read at that moment, and later environment changes are not seen.
    static const Deployment deployment(defaultIniPath(), QProcessEnvironment::systemEnvironment());
    return deployment;
}

QString Deployment::probeUrl() const
{
    // The fallback follows clientBaseUrl, so overriding the client base also moves the probe.
    return m_probeUrl.isEmpty() ? m_clientBaseUrl + QStringLiteral("/probe/ip") : m_probeUrl;
}

QString Deployment::defaultIniPath()
{
    // Without an application object there is no install folder to look in (fuzzers, early start).
    if (!QCoreApplication::instance()) {
        qCDebug(lcStore) << "deployment: no application object yet, install-folder settings not read";
        return QString();
    }
    return QCoreApplication::applicationDirPath() + QStringLiteral("/config/deployment.ini");
}

void Deployment::loadIni(const QString &iniPath)
{
    // A missing file is not an error: the defaults stand, with no warning.
    if (iniPath.isEmpty() || !QFileInfo::exists(iniPath))
        return;
    QSettings ini(iniPath, QSettings::IniFormat);
    ini.setIniCodec("UTF-8");
    if (ini.status() != QSettings::NoError) {
        qCWarning(lcStore).noquote() << "deployment: cannot read" << iniPath << "- using built-in values";
        return;
    }
    for (const char *key : kIniKeys) {
        const QVariant value = ini.value(QLatin1String(key));
        // Keys absent from the file keep their current value.
        if (!value.isValid())
            continue;
        // An unquoted value with commas comes back as a list; the text is what was written.
        const QString text = value.type() == QVariant::StringList
            ? value.toStringList().join(QLatin1Char(','))
            : value.toString();
        // The INI path is passed as origin, so warnings say where a bad value came from.
        setValue(QLatin1String(key), text, iniPath);
    }
}

void Deployment::loadEnvironment(const QProcessEnvironment &env)
{
    // KAVOLI_API_BASE sets both service bases; none of the table rows below touch those two keys.
    const QString apiBase = env.value(QStringLiteral("KAVOLI_API_BASE"));
    if (!apiBase.isEmpty()) {
        setValue(QStringLiteral("clientBaseUrl"), apiBase, QStringLiteral("KAVOLI_API_BASE"));
        setValue(QStringLiteral("apiBaseUrl"), apiBase, QStringLiteral("KAVOLI_API_BASE"));
    }
    for (const auto &row : kEnvToKey) {
        const QString value = env.value(QLatin1String(row[0]));
        // An unset or empty variable leaves the INI or default value.
        if (!value.isEmpty())
            setValue(QLatin1String(row[1]), value, QLatin1String(row[0]));
    }
}

void Deployment::setValue(const QString &name, const QString &value, const QString &origin)
{
    // Maps each URL key to the member it sets, so all URL handling is the one loop at the end.
    static const struct
    {
        const char *key;
        QString Deployment::*member;
    } kUrls[] = {
        { "clientBaseUrl", &Deployment::m_clientBaseUrl },
        { "apiBaseUrl", &Deployment::m_apiBaseUrl },
        { "testBaseUrl", &Deployment::m_testBaseUrl },
        { "downloadBaseUrl", &Deployment::m_downloadBaseUrl },
        { "resourceBaseUrl", &Deployment::m_resourceBaseUrl },
        { "webBaseUrl", &Deployment::m_webBaseUrl },
        { "probeUrl", &Deployment::m_probeUrl },
    };
    const QString text = value.trimmed();
    // The CA certificate is stored even when empty, which clears a value set by an earlier layer.
    if (name == QLatin1String("extraCaCertificate")) {
        m_extraCaCertificate = text;
        return;
    }
    if (name == QLatin1String("requestTimeoutMs")) {
        bool ok = false;
        // For example, " 30000 " trims to 30000 and is stored, while "0", "-5" or "30s" keep the
        // previous value.
        const int ms = text.toInt(&ok);
        if (ok && ms > 0)
            m_requestTimeoutMs = ms;
        else
            qCWarning(lcStore).noquote() << "deployment: requestTimeoutMs" << value << "from" << origin
                                         << "is not a positive number, ignored";
        return;
    }
    if (name == QLatin1String("transitApiPort")) {
        bool ok = false;
        const int port = text.toInt(&ok);
        // 0 or 65536 keeps the previous port.
        if (ok && port > 0 && port <= 65535)
            m_transitApiPort = port;
        else
            qCWarning(lcStore).noquote() << "deployment: transitApiPort" << value << "from" << origin
                                         << "is not a port number, ignored";
        return;
    }
    // An empty key would make scrambled texts unreadable; an empty host makes every request fail.
    if (text.isEmpty()) {
        qCWarning(lcStore).noquote() << "deployment: empty" << name << "from" << origin << "ignored";
        return;
    }
    // The two keys are kept as UTF-8 bytes, the form Encryptor takes.
    if (name == QLatin1String("fileKey"))
        m_fileKey = text.toUtf8();
    else if (name == QLatin1String("agentToken"))
        m_agentToken = text.toUtf8();
    else if (name == QLatin1String("signToken"))
        m_signToken = text;
    // The token names match no URL key, so the loop changes nothing for them; an unknown name
    // matches nothing at all and is dropped without a log.
    for (const auto &url : kUrls) {
        if (name == QLatin1String(url.key))
            this->*url.member = withoutTrailingSlash(text);
    }
}
