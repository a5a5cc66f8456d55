#pragma once

#include <QString>

// What the client needs from the operating system, named for the need. One implementation per
// system: linux/ (built and tested here) and win/ (built on Windows only).
namespace platform {

// File name of a program shipped beside the client: "KavoliDivert" here, "KavoliDivert.exe" on Windows.
QString executableName(const QString &baseName);

} // namespace platform
