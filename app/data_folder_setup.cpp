/*
 * Prepares the per-user data folder at start: copies the diversion agent's files into its tmp
 * folder when they differ, records the first install, fills missing auto-proxy settings, and
 * refreshes reference JSON files from the install's config folder. Every location comes from
 * DataPaths, and failures are logged rather than stopping the start.
 */
#include "app/app_log.h"
#include "app/startup.h"

#include "controller/controller.h"
#include "platform/platform.h"
#include "store/data_files.h"
#include "store/data_paths.h"
#include "store/ini_store.h"

#include <QDebug>
#include <QDir>
#include <QFileInfo>

namespace startup {
namespace {

using platform::DeployKind;

// Files of the diversion agent, in copy order. Architecture-dependent rows name a 64-bit and a 32-bit source.
struct AgentFileRow
{
    const char *source64;
    const char *source32; // nullptr: the same file for every architecture
    const char *dest;
    DeployKind kind;
};

// Rows whose kind the platform does not deploy are skipped, so one table serves every system.
const AgentFileRow kAgentFiles[] = {
    { "KavoliDivert", nullptr, "KavoliDivert", DeployKind::AgentProgram },
    { "zelt.dll", nullptr, "zelt.dll", DeployKind::AgentLibrary },
    { "zelt64.sys", nullptr, "zelt64.sys", DeployKind::DriverFile },
    { "zelt64.sys7.sys", nullptr, "zelt64.sys7.sys", DeployKind::DriverFile },
    { "win64/Packet.dll", "win32/Packet.dll", "Packet.dll", DeployKind::CaptureLibrary },
    { "win64/wpcap.dll", "win32/wpcap.dll", "wpcap.dll", DeployKind::CaptureLibrary },
    { "win64/npcap.sys", "win32/npcap.sys", "npcap.sys", DeployKind::DriverFile },
    { "win64/npcap.cat", "win32/npcap.cat", "npcap.cat", DeployKind::DriverFile },
    { "win64/npcap.inf", "win32/npcap.inf", "npcap.inf", DeployKind::DriverFile },
    { "npf.sys", nullptr, "npf.sys", DeployKind::DriverFile },
};

// Only the agent program gets the platform's executable name; libraries and driver files keep
// theirs.
QString fileName(const char *name, DeployKind kind)
{
    const QString text = QString::fromLatin1(name);
    return kind == DeployKind::AgentProgram ? platform::executableName(text) : text;
}

struct Default
{
    const char *key;
    const char *value;
};
// Written only when the key reads empty, so a value already set is never replaced.
const Default kAutoProxyDefaults[] = {
    { "autoCloseprogram", "1" },
    { "autorunprogram", "0" },
    { "limithours", "1" },
    { "delay_start", "60" },
    { "delay_end", "120" },
};

const char *const kReferenceFiles[]
    = { "areaList.json", "ispList.json", "time_zone.json", "postalList.json" };

} // namespace

bool ensureDataFolder(const QString &folder)
{
    const QFileInfo info(folder);
    // A file standing at the path makes isDir false and exists true, so mkpath is not tried.
    if (info.isDir() || (!info.exists() && QDir().mkpath(folder)))
        return true;
    qCWarning(lcApp).noquote() << "data folder" << folder << "cannot be created"
                               << (info.exists() ? "(a file is in its place);"
                                                 : "(no folder can be made there);")
                               << "running on defaults, settings are not kept";
    return false;
}

QStringList deployAgentFiles(const DataPaths &paths)
{
    QStringList deployed;
    // A data folder that cannot be made is told once, by refreshReferenceFiles().
    if (QFileInfo(paths.dataFolder()).isDir())
        ensureDataFolder(paths.tmpFolder());
    else
        QDir().mkpath(paths.tmpFolder());
    const int wordSize = platform::nativeWordSize();
    for (const AgentFileRow &row : kAgentFiles) {
        if (!platform::deployKindApplies(row.kind))
            continue;
        const char *source = row.source64;
        // A word size of 0 skips only two-source rows; at 32, "win32/Packet.dll" is copied into
        // tmp as "Packet.dll".
        if (row.source32) {
            if (wordSize == 0)
                continue;
            source = wordSize == 64 ? row.source64 : row.source32;
        }
        const QString dest = paths.tmpFile(fileName(row.dest, row.kind));
        // Only files that copyIfChanged reports as copied are returned.
        if (store::copyIfChanged(dest, paths.installFile(fileName(source, row.kind))))
            deployed << dest;
    }
    return deployed;
}

void installBookkeeping(const DataPaths &paths, const InstallLogSender &sendInstallLog)
{
    IniStore ini(paths.iniStore());
    // No ini store means a first install: the log says "2" when a settings file already exists,
    // else "1".
    if (!QFileInfo::exists(paths.iniStore())) {
        store::createfile(paths.iniStore(), true);
        sendInstallLog(QFileInfo::exists(paths.settingsFile()) ? QStringLiteral("2") : QStringLiteral("1"));
        ini.write(QStringLiteral("Tamselini"), QStringLiteral("install"), QStringLiteral("true"));
    } else {
        // With the store present, "2" is sent once, the first time the marker file lacks
        // install=true.
        IniStore marker(paths.installMarker());
        if (marker.read(QStringLiteral("Tamselini"), QStringLiteral("install")) != QLatin1String("true")) {
            marker.write(QStringLiteral("Tamselini"), QStringLiteral("install"), QStringLiteral("true"));
            sendInstallLog(QStringLiteral("2"));
        }
    }
    for (const Default &entry : kAutoProxyDefaults) {
        const QString key = QString::fromLatin1(entry.key);
        if (ini.read(QStringLiteral("AutoProxy"), key).isEmpty())
            ini.write(QStringLiteral("AutoProxy"), key, QString::fromLatin1(entry.value));
    }
}

void requestInstallLog(const QString &operate)
{
    Controller::getInstance()->sendInstallLog(operate);
}

void refreshReferenceFiles(const DataPaths &paths)
{
    // Runs at every start: whether the folder "has content" cannot be told from its size here.
    if (!ensureDataFolder(paths.dataFolder())) {
        qCWarning(lcApp) << "temp file is create error";
        return;
    }
    for (const char *name : kReferenceFiles) {
        const QString source = paths.installFile(QStringLiteral("config/") + QLatin1String(name));
        const QString dest = paths.dataFile(QLatin1String(name));
        // Unchanged files are left alone; any digest difference copies the whole installed file
        // over.
        if (store::fileMd5Hex(source) != store::fileMd5Hex(dest))
            store::copyFileContents(source, dest);
    }
}

} // namespace startup
