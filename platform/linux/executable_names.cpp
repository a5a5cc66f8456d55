#include "platform/platform.h"

namespace platform {

QString executableName(const QString &baseName)
{
    return baseName;
}

} // namespace platform
