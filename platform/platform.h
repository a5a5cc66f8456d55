#pragma once

#include <QString>

// What the client needs from the operating system, named for the need. One implementation per
// system: linux/ (built and tested here) and win/ (built on Windows only).
namespace platform {

// File name of a program shipped beside the client: "KavoliDivert" here, "KavoliDivert.exe" on Windows.
QString executableName(const QString &baseName);

// Start-up entry that starts programPath when the user signs in (XDG autostart here, a shortcut in the
// Startup folder on Windows). Disabling removes it. False when the entry could not be written or removed.
bool setStartupEntry(bool enabled, const QString &programPath);
bool hasStartupEntry();

} // namespace platform
