#pragma once

#include <QString>

#include <openssl/evp.h>
#include <openssl/x509.h>

#include <memory>

namespace devservice {

// A throw-away test CA and a certificate it signs for 127.0.0.1 and localhost, made at start.
struct TestCertificates
{
    std::unique_ptr<X509, decltype(&X509_free)> serverCert { nullptr, X509_free };
    std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> serverKey { nullptr, EVP_PKEY_free };
    QByteArray caPem;
};

bool makeTestCertificates(TestCertificates *out, QString *error);

} // namespace devservice
