/*
 * Bridges the transit code's std::string values to the Qt-based store layer. scramble and
 * unscramble round-trip through QByteArray and a freshly built Encryptor, and serviceDefaults
 * copies three values from the Deployment singleton.
 */
#include "transit/scramble.h"

#include "store/deployment.h"
#include "store/encryptor.h"

namespace transit {

std::string scramble(const std::string &plain)
{
    return Encryptor().encrypt(QByteArray::fromStdString(plain)).toStdString();
}

std::string unscramble(const std::string &text)
{
    return Encryptor().decrypt(QByteArray::fromStdString(text)).toStdString();
}

ServiceDefaults serviceDefaults()
{
    const Deployment &deployment = Deployment::instance();
    ServiceDefaults defaults;
    defaults.apiBaseUrl = deployment.apiBaseUrl().toStdString();
    defaults.signToken = deployment.signToken().toStdString();
    defaults.caCertificateFile = deployment.extraCaCertificate().toStdString();
    return defaults;
}

} // namespace transit
