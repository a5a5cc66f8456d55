#include "platform/platform.h"

namespace platform {

QString executableName(const QString &baseName)
{
    return baseName;
}

QString sharedLibraryName(const QString &baseName)
{
    return QStringLiteral("lib") + baseName + QStringLiteral(".so");
}

} // namespace platform
