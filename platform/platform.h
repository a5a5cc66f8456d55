#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

// What the client needs from the operating system, named for the need. One implementation per
// system: linux/ (built and tested here) and win/ (built on Windows only).
namespace platform {

// File name of a program shipped beside the client: "KavoliDivert" here, "KavoliDivert.exe" on Windows.
QString executableName(const QString &baseName);
// File name of a shared library shipped with the client: "libNAME.so" here, "NAME.dll" on Windows.
QString sharedLibraryName(const QString &baseName);

// --- Screen ---------------------------------------------------------------------------------------

// Pixel sizes of the screen the client opens on. "Logical" is what window geometry is measured in,
// "physical" what the display mode has; they differ where the system scales for the user.
struct ScreenMetrics
{
    int logicalWidth = 0;
    int logicalHeight = 0;
    int physicalWidth = 0;
    int physicalHeight = 0;
    bool valid() const { return logicalWidth > 0 && logicalHeight > 0; }
};

// Works before any Qt application object exists. Answers zero sizes when no display can be reached.
ScreenMetrics primaryScreenMetrics();

// --- System ---------------------------------------------------------------------------------------

// Machine name of the running kernel ("x86_64", "aarch64", "i686", ...).
QString nativeArchitecture();
// 64 or 32 for the native architecture, 0 when it cannot be told.
int nativeWordSize();

// Identifies the login session and the user, so that two users (or two sessions) never share a running
// copy. Contains only [0-9A-Za-z_]; never empty.
QString sessionId();
// The user the process runs as.
qint64 currentUserId();

// Directory only the current user can enter (mode 0700, owned by them), for local sockets and lock
// files. Created when missing; empty when no such directory can be made safely.
QString privateRuntimeDir();

// User id of the process at the other end of a connected local socket; -1 when unknown.
qint64 localPeerUserId(qintptr socketDescriptor);

// Lock or unlock a whole open file. Answers false when the lock is held elsewhere (non-blocking) or on error.
enum class FileLock { Unlock, Read, Write };
bool lockFile(int fd, FileLock mode, bool wait);

// Makes the process's standard output visible to the user (a console window where the system has none).
bool attachConsole();

// Name and version of the operating system, e.g. "Debian GNU/Linux 12 (bookworm)" and "12".
QString osProductName();
QString osVersion();
// The two values above, taken from os-release text (exposed for tests).
QString osReleaseValue(const QByteArray &osRelease, const QByteArray &key);

// IANA identifier of the current time zone ("Europe/Berlin"); "UTC" when none is configured.
QString currentTimeZoneId();

// --- Network --------------------------------------------------------------------------------------

// IPv4 addresses of the network interfaces that are up, in the system's interface order, loopback included.
QStringList localIpv4Addresses();
// The address this machine would send from to reach the outside; "" when it has none.
QString primaryIpv4Address();

// Local TCP ports held by a socket of some process (listening, bound or connected), sorted, each once.
// Remnants of closed connections waiting out their time hold no port. Sockets of processes whose program
// file is named in exceptPrograms (file name only, as executableName gives it) are left out.
QList<int> tcpPortsInUse(const QStringList &exceptPrograms = {});
// Bind test: a new TCP socket cannot be bound to the port on all local IPv4 addresses because the address
// is in use. Any other failure (no permission, no such port) does not count as in use.
bool tcpPortInUse(int port);

// Start-up entry that starts programPath when the user signs in (XDG autostart here, a shortcut in the
// Startup folder on Windows). Disabling removes it. False when the entry could not be written or removed.
bool setStartupEntry(bool enabled, const QString &programPath);
bool hasStartupEntry();

// --- Files deployed beside the diversion agent ----------------------------------------------------

enum class DeployKind {
    AgentProgram, // the diversion agent itself
    AgentLibrary, // libraries the agent loads
    DriverFile, // kernel driver files and their catalogues
    CaptureLibrary // packet capture libraries
};
// Whether files of this kind exist on this system; rows of other kinds are skipped when deploying.
bool deployKindApplies(DeployKind kind);

// --- Crash handling -------------------------------------------------------------------------------

struct CrashHandlerSetup
{
    QString dumpPath; // file written at a crash, replaced each time
    QString reportProgram; // program started after the dump is written
    QStringList reportArgs; // its arguments; the error code and address are appended
};
// Installs the handler for fatal faults. Everything it needs is prepared here, so the handler itself only
// writes the dump, starts the report program and lets the process end. Answers false when it cannot.
// Faults on any thread are caught; a stack overflow only on the installing thread, which gets its own
// signal stack.
bool installCrashHandler(const CrashHandlerSetup &setup);
// The error code a crash report shows for a fatal signal (Windows exception codes, as text).
QString crashErrorCode(int signalNumber);

// --- Machine identity -----------------------------------------------------------------------------

// Hardware serials the machine identifier is made of; a value the system does not reveal is empty.
struct MachineSerials
{
    QString productUuid; // system product UUID (the OS installation id where firmware gives none)
    QString boardSerial; // main board serial
    QString diskSerial; // serial of the first physical disk
    QStringList memorySerials; // memory module serials, in slot order
};
MachineSerials machineSerials();
// The same, read below another root folder instead of "/" (for tests).
MachineSerials machineSerialsUnder(const QString &root);

// --- Processes ------------------------------------------------------------------------------------

// Ids of the running processes whose program file is named executableName (exact, case-sensitive),
// lowest first.
QList<qint64> processIdsByName(const QString &executableName);
// Asks every process of that program file name to end (a termination signal, no shell). The number of
// processes signalled.
int endProcesses(const QString &executableName);
// Starts a program with administrator rights, not waiting for it: directly when the client already has
// them, else through the system's elevation prompt ("pkexec" here). False when it could not be started
// (a refused prompt is only seen later, by the program not answering).
bool startElevated(const QString &program, const QStringList &arguments);

} // namespace platform
