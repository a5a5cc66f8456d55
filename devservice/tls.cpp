#include "devservice/tls.h"

#include <openssl/bn.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/x509v3.h>

namespace devservice {

namespace {

using Cert = std::unique_ptr<X509, decltype(&X509_free)>;
using Key = std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)>;

// Seven days, 604800 seconds.
constexpr long kValiditySeconds = 7L * 24 * 3600;

bool addExtension(X509 *cert, X509 *issuer, int nid, const char *value)
{
    X509V3_CTX ctx;
    X509V3_set_ctx_nodb(&ctx);
    // The issuer must be in the context so that "keyid" can be taken from the CA's subject key
    // identifier. That is why the CA gets "hash" before any server extension is added.
    X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
    X509_EXTENSION *ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
    if (!ext)
        return false;
    const bool ok = X509_add_ext(cert, ext, -1) == 1;
    X509_EXTENSION_free(ext);
    return ok;
}

Cert newCertificate(EVP_PKEY *key, const char *commonName)
{
    Cert cert(X509_new(), X509_free);
    // The value 2 means X.509 version 3, which extensions require.
    X509_set_version(cert.get(), 2);
    unsigned char serial[16];
    RAND_bytes(serial, sizeof serial);
    // Clearing the top bit keeps the random 128-bit serial positive when read as a signed DER
    // integer.
    serial[0] &= 0x7F;
    BIGNUM *bn = BN_bin2bn(serial, sizeof serial, nullptr);
    BN_to_ASN1_INTEGER(bn, X509_get_serialNumber(cert.get()));
    BN_free(bn);
    // Backdating notBefore by an hour tolerates clients whose clocks run slightly behind.
    X509_gmtime_adj(X509_getm_notBefore(cert.get()), -3600);
    X509_gmtime_adj(X509_getm_notAfter(cert.get()), kValiditySeconds);
    X509_set_pubkey(cert.get(), key);
    X509_NAME *name = X509_get_subject_name(cert.get());
    X509_NAME_add_entry_by_txt(
        name, "O", MBSTRING_ASC, reinterpret_cast<const unsigned char *>("Kavoli test"), -1, -1, 0);
    X509_NAME_add_entry_by_txt(
        name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char *>(commonName), -1, -1, 0);
    return cert;
}

} // namespace

bool makeTestCertificates(TestCertificates *out, QString *error)
{
    Key caKey(EVP_EC_gen("P-256"), EVP_PKEY_free);
    Key serverKey(EVP_EC_gen("P-256"), EVP_PKEY_free);
    if (!caKey || !serverKey) {
        *error = QStringLiteral("cannot make test keys");
        return false;
    }
    Cert ca = newCertificate(caKey.get(), "Kavoli devservice test CA");
    // Self-signed: the issuer is the CA's own subject.
    X509_set_issuer_name(ca.get(), X509_get_subject_name(ca.get()));
    bool ok = addExtension(ca.get(), ca.get(), NID_basic_constraints, "critical,CA:TRUE")
        && addExtension(ca.get(), ca.get(), NID_key_usage, "critical,keyCertSign,cRLSign")
        && addExtension(ca.get(), ca.get(), NID_subject_key_identifier, "hash")
        && X509_sign(ca.get(), caKey.get(), EVP_sha256()) > 0;

    Cert server = newCertificate(serverKey.get(), "127.0.0.1");
    X509_set_issuer_name(server.get(), X509_get_subject_name(ca.get()));
    // The && chain stops at the first failure, and ok carries any failure from the CA steps.
    ok = ok && addExtension(server.get(), ca.get(), NID_basic_constraints, "critical,CA:FALSE")
        && addExtension(server.get(), ca.get(), NID_key_usage, "critical,digitalSignature,keyEncipherment")
        && addExtension(server.get(), ca.get(), NID_ext_key_usage, "serverAuth")
        && addExtension(server.get(), ca.get(), NID_subject_alt_name, "IP:127.0.0.1,DNS:localhost")
        && addExtension(server.get(), ca.get(), NID_authority_key_identifier, "keyid")
        && X509_sign(server.get(), caKey.get(), EVP_sha256()) > 0;
    if (!ok) {
        *error = QStringLiteral("cannot sign test certificates");
        return false;
    }
    BIO *bio = BIO_new(BIO_s_mem());
    PEM_write_bio_X509(bio, ca.get());
    char *data = nullptr;
    const long len = BIO_get_mem_data(bio, &data);
    // Copied before BIO_free, since data points into the BIO's own memory.
    out->caPem = QByteArray(data, int(len));
    BIO_free(bio);
    // The CA key and CA certificate are freed on return; only the server pair and the CA PEM
    // outlive the call.
    out->serverCert.reset(server.release());
    out->serverKey.reset(serverKey.release());
    return true;
}

} // namespace devservice
