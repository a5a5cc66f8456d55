#pragma once

#include <QSslConfiguration>
#include <QString>

// TLS settings of every request to the service: the peer is verified, TLS 1.2 or newer, and the CA list is
// the system's plus, optionally, one more CA certificate file (PEM) of the deployment.
// A CA file that cannot be read is logged and ignored.
QSslConfiguration serviceTlsConfiguration(const QString &extraCaFile);
