// Program proxy: the program, white, black and domain lists, their file "ProgramList.json", and the
// pushes of the lists to the agent.
#include "controller/controller.h"
#include "controller/controller_log.h"

#include "model/program_info.h"
#include "model/program_lists.h"
#include "platform/platform.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QGuiApplication>
#include <QIcon>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPixmap>
#include <QSaveFile>
#include <QSettings>
#include <QStandardPaths>
#include <QThread>
#include <QUrl>

namespace {

// The pause follows each pushed command, so pushing n entries blocks the calling thread for about
// n times 10 ms.
constexpr int kPushPauseMs = 10;
// The edge, in pixels, of every saved program icon.
constexpr int kIconSize = 60;

// Names of the client's own family and of a chat program the agent cannot divert.
const char *const kRefusedPrograms[]
    = { "Tamsel_proxy", "KavoliProxy", "KavoliDivert", "Tamsels5", "wechat" };

// Matching is by substring and ignores case, so a name such as "MyKavoliProxyTool" is refused as
// well.
bool isRefusedProgram(const QString &name)
{
    for (const char *refused : kRefusedPrograms) {
        if (name.contains(QLatin1String(refused), Qt::CaseInsensitive))
            return true;
    }
    return false;
}

// The local path of what the screens' file dialog gives (a file address or a plain path).
QString chosenPath(const QString &address)
{
    const QUrl url(address);
    return url.isLocalFile() ? url.toLocalFile() : address;
}

// A desktop entry is this system's shortcut: its program is the first word of "Exec", found on the PATH
// when it is not a full path.
QString desktopEntryTarget(const QString &path, QString *iconName)
{
    QSettings entry(path, QSettings::IniFormat);
    entry.beginGroup(QStringLiteral("Desktop Entry"));
    *iconName = entry.value(QStringLiteral("Icon")).toString();
    // Only the first space-separated word of Exec is kept: "app --flag %U" gives "app".
    const QString exec = entry.value(QStringLiteral("Exec")).toString().section(QLatin1Char(' '), 0, 0);
    if (exec.isEmpty())
        return QString();
    const QString found = QStandardPaths::findExecutable(exec);
    // A word not found on the PATH is returned as it stands.
    return found.isEmpty() ? exec : found;
}

QString withoutExeSuffix(const QString &fileName)
{
    // Drops only a final ".exe" in any case: "Tool.EXE" gives "Tool", while "tool.exe.bak" stays
    // unchanged.
    return fileName.endsWith(QLatin1String(".exe"), Qt::CaseInsensitive) ? fileName.left(fileName.size() - 4)
                                                                         : fileName;
}

// The file's picture at 60 x 60: the theme icon a desktop entry names, else what the file icon provider
// gives. Only with a running GUI application (pictures need one).
bool saveProgramIcon(const QString &program, const QString &themeIcon, const QString &target)
{
    if (!qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        return false;
    QIcon icon = themeIcon.isEmpty() ? QIcon() : QIcon::fromTheme(themeIcon);
    if (icon.isNull())
        icon = QFileIconProvider().icon(QFileInfo(program));
    // pixmap may return a smaller picture; scaled forces exactly 60 x 60 and ignores the aspect
    // ratio.
    const QPixmap picture = icon.pixmap(kIconSize, kIconSize).scaled(kIconSize, kIconSize);
    // The old picture is removed first, so a failed save leaves no file at the target.
    QFile::remove(target);
    return !picture.isNull() && picture.save(target, "PNG");
}

// A case-sensitive substring test on the absolute path that picks the notice for four browser
// names. The first match in the order listed wins, and 0 means no notice.
int browserNotice(const QString &absolutePath)
{
    if (absolutePath.contains(QLatin1String("chrome")))
        return 26;
    if (absolutePath.contains(QLatin1String("firefox")))
        return 27;
    if (absolutePath.contains(QLatin1String("msedge")))
        return 28;
    if (absolutePath.contains(QLatin1String("iexplore")))
        return 29;
    return 0;
}

// Matching is by substring: with an entry named "myapp", the name "app" counts as present, so such
// an addition is refused.
bool listHoldsName(const QList<QObject *> &list, const QString &name)
{
    for (QObject *object : list) {
        auto *entry = qobject_cast<ProgramInfo *>(object);
        if (entry && entry->exeName().contains(name))
            return true;
    }
    return false;
}

// Removes only exact matches. The loop walks backwards so that takeAt never shifts entries not yet
// visited, and each taken entry is freed with deleteLater.
void removeEntries(QList<QObject *> &list, const QString &name)
{
    for (int i = list.size() - 1; i >= 0; --i) {
        auto *entry = qobject_cast<ProgramInfo *>(list.at(i));
        if (entry && entry->exeName() == name)
            list.takeAt(i)->deleteLater();
    }
}

} // namespace

QString Controller::programListFile() const
{
    return m_dataFolder + QStringLiteral("/ProgramList.json");
}

// Any key other than the four listed gives 0.
int Controller::getDomainListSize(QString model)
{
    if (model == QLatin1String("domain_w"))
        return m_whiteDomainList.size();
    if (model == QLatin1String("domain_b"))
        return m_blackDomainList.size();
    if (model == QLatin1String("program_w"))
        return m_whiteAppList.size();
    if (model == QLatin1String("program_b"))
        return m_blackAppList.size();
    return 0;
}

// Both lists are always emptied. Only when the list file is missing or empty (QFileInfo reports
// size 0 for a missing file) is the placeholder "add" entry seeded and saved; after that save,
// later calls return early.
void Controller::init_start_exe()
{
    clearObjectList(m_programAppList);
    clearObjectList(m_blackDomainList);
    if (QFileInfo(programListFile()).size() > 0)
        return;
    auto *entry = new ProgramInfo;
    entry->setExeName(ProgramInfo::kPlaceholder);
    entry->setIconPath(QStringLiteral("qrc:/image/add_app.png"));
    entry->setUsed(true);
    m_programAppList << entry;
    save_program_info();
}

// Owner read and write are added before opening. Text that is not a JSON object leaves both lists
// empty and still reports success. m_startExeName is rebuilt from the program entries.
// m_blackDomainNames is replaced only when the file holds at least one domain. The white lists are
// not touched.
bool Controller::read_program_info()
{
    QFile file(programListFile());
    file.setPermissions(file.permissions() | QFile::ReadOwner | QFile::WriteOwner);
    if (!file.open(QIODevice::ReadOnly)) {
        qCWarning(lcController) << "<--file open  failed-->";
        return false;
    }
    const QByteArray text = file.readAll();
    clearObjectList(m_programAppList);
    clearObjectList(m_blackDomainList);
    const QJsonDocument document = QJsonDocument::fromJson(text);
    if (document.isObject()) {
        const QJsonObject root = document.object();
        m_startExeName.clear();
        saveBlackWhiteList(
            1, m_programAppList, root.value(QLatin1String("program")).toArray(), m_startExeName);
        const QJsonArray domains = root.value(QLatin1String("blackDomain")).toArray();
        if (!domains.isEmpty()) {
            m_blackDomainNames.clear();
            saveBlackWhiteList(2, m_blackDomainList, domains, m_blackDomainNames);
        }
    }
    emit readProgramInfoStatus(true, QString());
    return true;
}

// Type 1 parses program entries and type 2 parses domain entries; both append to list and fill
// m_name. Any other type does nothing.
void Controller::saveBlackWhiteList(int type, QList<QObject *> &list, QJsonArray array, QString &m_name)
{
    if (type == 1)
        list << program_lists::programEntries(array, m_name);
    else if (type == 2)
        list << program_lists::domainEntries(array, m_name);
}

// QSaveFile keeps the previous file whole until commit succeeds; afterwards the file is limited to
// its owner. Only the program list and the black domains are written. Message 7 carries the
// outcome, with the save error text on failure.
bool Controller::save_program_info()
{
    QDir().mkpath(m_dataFolder);
    QSaveFile file(programListFile());
    const bool ok = file.open(QIODevice::WriteOnly)
        && file.write(program_lists::programListJson(m_programAppList, m_blackDomainList)) >= 0
        && file.commit();
    if (!ok) {
        qCWarning(lcController) << "<-- File ProgramList.json save failed -->";
        emit proxyClientMessage(
            7, false, QStringLiteral("File ProgramList.json save failed:") + file.errorString());
        return false;
    }
    QFile::setPermissions(programListFile(), QFile::ReadOwner | QFile::WriteOwner);
    qCInfo(lcController) << "<--file ProgramList.json saved successfully-->";
    emit proxyClientMessage(7, true, QStringLiteral("File ProgramList.json save successfull"));
    return true;
}

ProgramInfo *Controller::addProgramEntry(QList<QObject *> &list, const QString &exePath, const QString &name,
    const QString &linkName, const QString &iconPath)
{
    auto *entry = new ProgramInfo;
    entry->setExeName(name);
    entry->setIconPath(iconPath);
    entry->setExePath(exePath);
    // The id is the list size at insertion, so the first entry of an empty list gets 0.
    entry->setId(list.size());
    entry->setLinkName(linkName);
    list << entry;
    return entry;
}

// Adds a program chosen in the file dialog to the program list (type 1), the black list (type 2)
// or the white list (type 3). Only a desktop entry or an executable file is accepted; anything
// else returns silently. A desktop entry whose Exec is empty becomes message 11 with its quoted
// name. Every accepted addition ends with save_program_info.
void Controller::getUser_Exe_Ico(QString exename, int type)
{
    QString path = chosenPath(exename);
    const QFileInfo chosen(path);
    const bool isShortcut = chosen.suffix() == QLatin1String("desktop");
    if (!isShortcut && !(chosen.isFile() && chosen.isExecutable()))
        return;
    const QString iconFolder = m_dataFolder + QStringLiteral("/icon/");
    QDir().mkpath(iconFolder);
    QString themeIcon;
    if (isShortcut) {
        path = desktopEntryTarget(path, &themeIcon);
        if (path.isEmpty()) {
            emit proxyClientMessage(
                11, true, QLatin1Char('"') + chosen.completeBaseName() + QLatin1Char('"'));
            return;
        }
    }
    const QString baseName = withoutExeSuffix(QFileInfo(path).fileName());
    // Refused names stop the addition before any icon is written.
    if (isRefusedProgram(baseName)) {
        emit qml_ProgramAppNotSupport();
        return;
    }
    const QString iconPath = iconFolder + baseName + QStringLiteral(".png");
    saveProgramIcon(path, themeIcon, iconPath);
    const QString name = platform::executableName(baseName);
    const QString linkName = isShortcut ? chosen.completeBaseName() : withoutExeSuffix(chosen.fileName());
    if (type == 1) {
        if (listHoldsName(m_programAppList, baseName))
            return;
        // Empty parts are cleaned before appending. Each addition appends ",name", so the start
        // list is comma-prefixed.
        if (m_startExeName.contains(QLatin1Char(',')))
            m_startExeName = program_lists::removeEmptyParts(m_startExeName);
        m_startExeName += QLatin1Char(',') + name;
        const QString absolute = QFileInfo(path).absoluteFilePath();
        if (const int notice = browserNotice(absolute))
            emit proxyClientMessage(notice, true, QString());
        // The program list stores the canonical path, while the black and white lists store the
        // absolute path.
        addProgramEntry(m_programAppList, QFileInfo(path).canonicalFilePath(), name, linkName, iconPath);
        // While the proxy runs (status 2), the new name is also announced so it can be pushed at
        // once.
        if (m_programStatus == 2)
            emit addProgramApp(true, name);
    } else if (type == 2 || type == 3) {
        QList<QObject *> &list = type == 2 ? m_blackAppList : m_whiteAppList;
        QString &names = type == 2 ? m_blackAppNames : m_whiteAppNames;
        if (listHoldsName(list, baseName))
            return;
        names += QLatin1Char(',') + name;
        // Black and white additions go to the agent immediately, whatever the m_isAdd flags say.
        send_listen_port(QStringLiteral("AppAD ") + name);
        addProgramEntry(list, QFileInfo(path).absoluteFilePath(), name, linkName, iconPath);
    }
    save_program_info();
}

// Removes exact-name entries from the list picked by type. Its names string is edited only when it
// contains a comma. An unknown type only saves.
void Controller::del_process_exe(QString exename, int type)
{
    if (type == 1)
        qCInfo(lcController) << "before:" << m_startExeName;
    QList<QObject *> *list = type == 1 ? &m_programAppList
        : type == 2                    ? &m_blackAppList
        : type == 3                    ? &m_whiteAppList
                                       : nullptr;
    QString *names = type == 1 ? &m_startExeName
        : type == 2            ? &m_blackAppNames
        : type == 3            ? &m_whiteAppNames
                               : nullptr;
    if (list) {
        removeEntries(*list, exename);
        if (names->contains(QLatin1Char(',')))
            *names = program_lists::removeName(*names, exename);
    }
    if (type == 1)
        qCInfo(lcController) << "after:" << m_startExeName;
    save_program_info();
}

bool Controller::checkUrlIsUsefull(QString url)
{
    return program_lists::isDomainName(url);
}

// White domains are taken without a duplicate check; a black duplicate raises qml_domainExist and
// returns false. Both are saved at once.
bool Controller::addDomain(int type, QString domain)
{
    if (type != 1 && type != 2)
        return false;
    QString &names = type == 1 ? m_whiteDomainNames : m_blackDomainNames;
    if (type == 2 && program_lists::hasName(names, domain)) {
        emit qml_domainExist();
        return false;
    }
    names = program_lists::appendName(names, domain);
    auto *entry = new ProgramInfo;
    entry->setExeName(domain);
    entry->setUsed(true);
    (type == 1 ? m_whiteDomainList : m_blackDomainList) << entry;
    save_program_info();
    return true;
}

void Controller::delDomain(int type, QString domain)
{
    if (type != 1 && type != 2)
        return;
    QString &names = type == 1 ? m_whiteDomainNames : m_blackDomainNames;
    names = program_lists::removeName(names, domain);
    removeEntries(type == 1 ? m_whiteDomainList : m_blackDomainList, domain);
    save_program_info();
}

// Back to back, no answer awaited; the pause gives the agent time to take each one.
void Controller::pushCommands(const QString &keyword, const QStringList &items)
{
    for (const QString &item : items) {
        send_listen_port(keyword + item);
        QThread::msleep(kPushPauseMs);
    }
}

// Placeholder and non-ProgramInfo entries are skipped; the used flag is set after each send.
void Controller::pushEntries(const QString &keyword, const QList<QObject *> &list, bool used)
{
    for (QObject *object : list) {
        auto *entry = qobject_cast<ProgramInfo *>(object);
        if (!entry || entry->isPlaceholder())
            continue;
        send_listen_port(keyword + entry->exeName());
        QThread::msleep(kPushPauseMs);
        entry->setUsed(used);
    }
}

// Type 1 pushes the list when it is not yet pushed, and type 2 withdraws it when it is. This
// method does not change m_isAddWhiteDomain or m_isAddBlackDomain; the caller has to keep those
// flags right.
void Controller::add_or_del_Domain(int type, QString model)
{
    const bool white = model == QLatin1String("white");
    if (!white && model != QLatin1String("black"))
        return;
    const bool pushed = white ? m_isAddWhiteDomain : m_isAddBlackDomain;
    const QList<QObject *> &list = white ? m_whiteDomainList : m_blackDomainList;
    if (type == 1 && !pushed)
        pushEntries(QStringLiteral("DomainAD "), list, true);
    else if (type == 2 && pushed)
        pushEntries(QStringLiteral("DomainDE "), list, false);
}

void Controller::add_or_del_Program(int type, QString model)
{
    const bool white = model == QLatin1String("white");
    if (!white && model != QLatin1String("black"))
        return;
    const bool pushed = white ? m_isAddWhiteProgram : m_isAddBlackProgram;
    const QList<QObject *> &list = white ? m_whiteAppList : m_blackAppList;
    if (type == 1 && !pushed)
        pushEntries(QStringLiteral("AppAD "), list, true);
    else if (type == 2 && pushed)
        pushEntries(QStringLiteral("AppDE "), list, false);
}

// Unlike the two methods above, this one updates its own flag. That flag, m_isAddWhiteProgram, is
// shared with the white program list in add_or_del_Program.
void Controller::add_or_del_ProgramProcess(int type)
{
    if (type == 1 && !m_isAddWhiteProgram) {
        pushEntries(QStringLiteral("AppAD "), m_programAppList, true);
        m_isAddWhiteProgram = true;
    } else if (type != 1 && m_isAddWhiteProgram) {
        pushEntries(QStringLiteral("AppDE "), m_programAppList, true);
        m_isAddWhiteProgram = false;
    }
}

QStringList Controller::resolutionList() const
{
    auto withoutScheme = [](const QString &address) {
        const int at = address.indexOf(QLatin1String("://"));
        return at < 0 ? address : address.mid(at + 3);
    };
    return { m_rechargeUrl, m_inviterUrl, withoutScheme(m_links.officialWebSite),
        withoutScheme(m_links.helpUrl) };
}

void Controller::interfaceFromDomainList(int type)
{
    if (type == 1)
        pushCommands(QStringLiteral("DomainAD "), resolutionList());
    else if (type == 2)
        pushCommands(QStringLiteral("DomainDE "), resolutionList());
}

// Each call does one step of the walk over the start list, advancing m_walkCounter. Send pushes
// one ADD name; Finish sets status 2, logs the operation and emits message 4. Later steps are
// driven by onAddProgramAppStart.
void Controller::addProgramExe()
{
    qCInfo(lcController) << "start_exe_name:" << m_startExeName;
    const program_lists::WalkStep step = program_lists::nextWalkStep(m_startExeName, m_walkCounter);
    if (step.kind == program_lists::WalkStep::Send) {
        send_listen_port(QStringLiteral("ADD ") + step.name);
    } else if (step.kind == program_lists::WalkStep::Finish) {
        m_programStatus = 2;
        sendOperateLog(QStringLiteral("programApp_add_ok"), QString());
        emit proxyClientMessage(4, true, QString());
    }
}

// One step of the same walk for DELETE. Finish sets status 0 and clears the stop flag, which ends
// the chain in onDeleteProgramAppStart.
void Controller::delProgramExe()
{
    const program_lists::WalkStep step = program_lists::nextWalkStep(m_startExeName, m_walkCounter);
    if (step.kind == program_lists::WalkStep::Send) {
        send_listen_port(QStringLiteral("DELETE ") + step.name);
    } else if (step.kind == program_lists::WalkStep::Finish) {
        m_programStatus = 0;
        m_isStopProgramProxy = false;
        emit proxyClientMessage(10, true, QStringLiteral("Stop program proxy successfull!"));
    }
}

// Sends every DELETE at once without awaiting reports, and leaves m_programStatus and the stop
// flag unchanged.
bool Controller::delProgramExe(QString msg)
{
    Q_UNUSED(msg)
    if (m_startExeName.contains(QLatin1Char(',')))
        pushCommands(QStringLiteral("DELETE "), program_lists::pushableNames(m_startExeName));
    emit proxyClientMessage(10, true, QStringLiteral("Stop program proxy successfull!"));
    return true;
}

int Controller::start_exe_size()
{
    return program_lists::startListSize(m_startExeName);
}
