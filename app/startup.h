#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>

class Controller;
class DataPaths;

// The client's start sequence, one function per step, in the order main() runs them.
namespace startup {

inline constexpr char kApplicationId[] = "TamselS5Proxy";
inline constexpr char kRaiseMessage[] = "raise_window_noop";
inline constexpr char kMainScreen[] = "qrc:/main.qml";

// Step 1: screen sizes, measured before the application object exists.
struct ScreenInfo
{
    int logicalWidth = 0;
    int logicalHeight = 0;
    int physicalWidth = 0;
    int physicalHeight = 0;
    double horzScale = 1.0;
    double vertScale = 1.0;
};
ScreenInfo measureScreen();
// Large screens (more than 1920x1080 logical pixels) get Qt's high-DPI scaling.
bool wantsHighDpiScaling(const ScreenInfo &screen);
void logScaling(const ScreenInfo &screen);

// Step 6: the switches, read in order; a switch taking a value reads the next argument ("" when none).
struct CommandLine
{
    bool console = false;
    bool versionGiven = false;
    QString version;
    bool changeLanguage = false;
    bool test = false;
    bool limit = false;
    bool crash = false;
    bool scaleGiven = false;
    QByteArray scaleFactor;
};
CommandLine parseCommandLine(const QStringList &arguments);
void applyCommandLine(const CommandLine &options, Controller *controller);
// "--show" changes QT_SCALE_FACTOR, which Qt reads only while the application object is created, so it is
// applied from the raw arguments before that as well.
void applyScaleSwitchEarly(int argc, char **argv);

// Makes sure folder exists as a folder; when it cannot (a file in its place, a read-only disk) says so in one
// line.
bool ensureDataFolder(const QString &folder);

// Step 8: copies the diversion agent and the files it needs into the tmp folder when they changed. Rows for
// files this system does not have are skipped. Answers the destinations that now match their source. Runs
// even when the tmp folder cannot be made: each copy then logs its failure.
QStringList deployAgentFiles(const DataPaths &paths);

// Step 10: first-run marks and the "AutoProxy" defaults. sendInstallLog receives "1" (new install) or "2".
using InstallLogSender = std::function<void(const QString &operate)>;
void installBookkeeping(const DataPaths &paths, const InstallLogSender &sendInstallLog);
// Sends the install log through the service API.
void requestInstallLog(const QString &operate);

// Step 11: refreshes the reference JSON files from the install folder. A file missing there leaves the user's
// copy as it is. A data folder that cannot be made is logged with its reason and "temp file is create error".
void refreshReferenceFiles(const DataPaths &paths);

// Step 15: the switches the crash report process needs to report as this run would: the service it talks
// to and the version it names.
QStringList crashReportSwitches(bool testMode, const QString &version);

// Step 16: every QML type the screens import.
void registerQmlTypes();

// The whole sequence; main() returns what this returns.
int run(int argc, char **argv);
// A process started by the crash handler: shows the report of the crashed copy and uploads its dump.
int runCrashReport(int argc, char **argv);

} // namespace startup
