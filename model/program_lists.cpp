/*
 * Works on the comma-joined name lists of the program-proxy screens and converts program and
 * blocked-domain lists between JSON and ProgramInfo objects. The string helpers split on commas
 * with no escape, so a name must not contain one. nextWalkStep hands out one name per call through
 * a counter the caller keeps. chooseProgramPort picks the program-proxy port beside the forwarding
 * range.
 */
#include "model/program_lists.h"
#include "model/program_info.h"

#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

namespace program_lists {

namespace {
const QChar kComma(QLatin1Char(','));

bool readUsed(const QJsonValue &value)
{
    // isused may arrive as a number or as a boolean; any nonzero number counts as used.
    return value.isDouble() ? value.toDouble() != 0 : value.toBool();
}

ProgramInfo *placeholder()
{
    // No entry built in this file gets a parent, so whoever receives them owns them.
    auto *entry = new ProgramInfo;
    entry->setExeName(ProgramInfo::kPlaceholder);
    return entry;
}
} // namespace

QString removeEmptyParts(const QString &names)
{
    return names.split(kComma, Qt::SkipEmptyParts).join(kComma);
}

QString appendName(const QString &names, const QString &name)
{
    return names.isEmpty() ? name : names + kComma + name;
}

QString removeName(const QString &names, const QString &name)
{
    // A single name equal to the whole list empties it; a different single name leaves the list
    // unchanged.
    if (names == name)
        return QString();
    if (!names.contains(kComma))
        return names;
    QStringList parts = names.split(kComma);
    parts.removeAll(name);
    return parts.join(kComma);
}

bool hasName(const QString &names, const QString &name)
{
    return names.split(kComma).contains(name);
}

int startListSize(const QString &names)
{
    // A list without a comma counts as one name, even when it is empty.
    if (!names.contains(kComma))
        return 1;
    return names.split(kComma, Qt::SkipEmptyParts).size();
}

WalkStep nextWalkStep(const QString &startList, int &counter)
{
    // A list of one name or none gives the default step and leaves the counter unchanged.
    if (!startList.contains(kComma))
        return {};
    const QString cleaned = removeEmptyParts(startList);
    if (!cleaned.contains(kComma))
        return {};
    const QStringList parts = cleaned.split(kComma);
    const int n = parts.size();
    // With the parts placeholder, a.exe, b.exe and counter 0, the placeholder is skipped and a.exe
    // sent (counter 2), then b.exe (counter 3), then Finish resets the counter to 0. A placeholder
    // in last place ends the walk at once.
    if (counter >= n || (parts.at(counter) == ProgramInfo::kPlaceholder && counter + 1 == n)) {
        counter = 0;
        return { WalkStep::Finish, QString() };
    }
    if (parts.at(counter) == ProgramInfo::kPlaceholder)
        ++counter;
    return { WalkStep::Send, parts.at(counter++) };
}

QStringList pushableNames(const QString &names)
{
    QStringList result;
    for (const QString &part : names.split(kComma, Qt::SkipEmptyParts)) {
        if (part != ProgramInfo::kPlaceholder)
            result << part;
    }
    return result;
}

bool isDomainName(const QString &text)
{
    // The pattern needs 3 to 255 characters, labels of up to 63 letters, digits or hyphens that
    // begin with a letter or digit, and at least one dot. So "example.com" matches and "localhost"
    // does not.
    static const QRegularExpression pattern(
        QStringLiteral("^(?=^.{3,255}$)[a-zA-Z0-9][-a-zA-Z0-9]{0,62}(\\.[a-zA-Z0-9][-a-zA-Z0-9]{0,62})+$"));
    return pattern.match(text).hasMatch();
}

QList<QObject *> programEntries(const QJsonArray &array, QString &names)
{
    QList<QObject *> entries;
    // An empty array replaces names with the placeholder alone; otherwise names is only appended
    // to, never cleared.
    if (array.isEmpty()) {
        entries << placeholder();
        names = ProgramInfo::kPlaceholder;
        return entries;
    }
    for (const QJsonValue &value : array) {
        const QJsonObject item = value.toObject();
        const int id = item.value(QLatin1String("id")).toInt();
        if (id == 0) {
            entries << placeholder();
            names = appendName(names, ProgramInfo::kPlaceholder);
            continue;
        }
        const QString exeName = item.value(QLatin1String("exe_name")).toString();
        const QString exePath = item.value(QLatin1String("exe_path")).toString();
        // Entries with no name, the placeholder's name, or an executable missing on disk are left
        // out.
        if (exeName.isEmpty() || exeName == ProgramInfo::kPlaceholder || !QFileInfo::exists(exePath))
            continue;
        auto *entry = new ProgramInfo;
        entry->setExePath(exePath);
        entry->setId(id);
        entry->setExeName(exeName);
        entry->setLinkName(item.value(QLatin1String("link_name")).toString());
        entry->setIconPath(item.value(QLatin1String("icon_path")).toString());
        entry->setUsed(readUsed(item.value(QLatin1String("isused"))));
        entries << entry;
        names = appendName(names, exeName);
    }
    return entries;
}

QList<QObject *> domainEntries(const QJsonArray &array, QString &names)
{
    QList<QObject *> entries;
    for (const QJsonValue &value : array) {
        const QJsonObject item = value.toObject();
        auto *entry = new ProgramInfo;
        entry->setExeName(item.value(QLatin1String("domain")).toString());
        entry->setUsed(readUsed(item.value(QLatin1String("isused"))));
        entries << entry;
        // The first domain replaces whatever names held; later domains are appended.
        names = entries.size() == 1 ? entry->exeName() : names + kComma + entry->exeName();
    }
    return entries;
}

QByteArray programListJson(const QList<QObject *> &programs, const QList<QObject *> &blackDomains)
{
    QJsonArray programArray;
    for (QObject *object : programs) {
        if (auto *entry = qobject_cast<ProgramInfo *>(object)) {
            programArray.append(QJsonObject { { "exe_name", entry->exeName() },
                { "link_name", entry->linkName() }, { "icon_path", entry->iconPath() },
                { "exe_path", entry->exePath() }, { "id", entry->id() }, { "isused", entry->used() } });
        }
    }
    QJsonArray domainArray;
    for (QObject *object : blackDomains) {
        if (auto *entry = qobject_cast<ProgramInfo *>(object))
            domainArray.append(QJsonObject { { "domain", entry->exeName() }, { "isused", entry->used() } });
    }
    QJsonObject root;
    // Empty lists are left out, so with neither list the output is "{}".
    if (!programArray.isEmpty())
        root.insert(QLatin1String("program"), programArray);
    if (!domainArray.isEmpty())
        root.insert(QLatin1String("blackDomain"), domainArray);
    return QJsonDocument(root).toJson(QJsonDocument::Compact);
}

int chooseProgramPort(int startPort, int portCount, quint32 random, const QList<int> &taken)
{
    if (portCount <= 0)
        return startPort;
    // Near the top of the port space the window lies below the range instead. Example: start 10000
    // with 30 ports gives 10120 < 65535, so the port is drawn from 10060..10119.
    const bool below = startPort + 4 * portCount >= 65535;
    const int lower = below ? startPort - 4 * portCount : startPort + 2 * portCount;
    const int upper = below ? startPort - 2 * portCount : startPort + 4 * portCount;
    const int port = lower + static_cast<int>(random % static_cast<quint32>(upper - lower));
    if (!taken.contains(port))
        return port;
    // A taken port moves by one, downward for the window below the range and upward for the one
    // above.
    return below ? port - 1 : port + 1;
}

} // namespace program_lists
