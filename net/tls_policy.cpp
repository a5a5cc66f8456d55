/*
 * Starts from Qt's default TLS configuration, forces peer verification and TLS 1.2 or later, then
 * optionally trusts extra PEM CA certificates from a file. A file that cannot be read or holds no
 * certificate is logged and the configuration is returned without extras.
 */
#include "net/tls_policy.h"
#include "net/net_log.h"

#include <QDebug>
#include <QFile>
#include <QSslCertificate>

QSslConfiguration serviceTlsConfiguration(const QString &extraCaFile)
{
    QSslConfiguration config = QSslConfiguration::defaultConfiguration();
    config.setPeerVerifyMode(QSslSocket::VerifyPeer);
    config.setProtocol(QSsl::TlsV1_2OrLater);
    if (extraCaFile.isEmpty())
        return config;
    QFile file(extraCaFile);
    if (!file.open(QIODevice::ReadOnly)) {
        qCWarning(lcNet) << "<TLS>: cannot read the CA certificate" << extraCaFile << file.errorString();
        return config;
    }
    const QList<QSslCertificate> extra = QSslCertificate::fromData(file.readAll(), QSsl::Pem);
    if (extra.isEmpty()) {
        qCWarning(lcNet) << "<TLS>: no certificate in" << extraCaFile;
        return config;
    }
    // Appended to the default CA list rather than replacing it, so the usual authorities stay
    // trusted.
    QList<QSslCertificate> cas = config.caCertificates();
    cas.append(extra);
    config.setCaCertificates(cas);
    return config;
}
