#pragma once

#include <QString>
#include <QStringList>

// What preparing a browser needs from the system: ending its processes, clearing its files, setting the
// system time zone.
namespace platform {

// Ends every process of the current user (never this one) whose executable file is named one of names:
// asks each to end, then forces those still running after graceMs. Answers how many were found.
int endProcessesNamed(const QStringList &names, int graceMs = 3000);

// Deletes every file below folder and keeps the folders. Symbolic links are removed as links and never
// followed, so nothing outside folder is touched. A missing folder is left alone. Answers the number of
// files deleted; files that cannot be deleted are skipped.
int clearFolderFiles(const QString &folder);

// The IANA zone for a Windows zone identifier, as used in the country (ISO code) when the zone differs by
// country; also accepts an IANA identifier as it is. Empty when unknown.
QString ianaZoneForWindowsId(const QString &windowsId, const QString &countryCode);

// Sets the system time zone through the time and date service on the D-Bus connection named busName
// (the system bus in normal use). False, with the reason in error, when the service is missing or refuses.
bool setSystemTimeZone(const QString &busName, const QString &ianaId, QString *error);
// Name of the connection to the system bus, the default for setSystemTimeZone.
QString systemBusName();

} // namespace platform
