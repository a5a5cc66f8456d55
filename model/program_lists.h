#pragma once

#include <QByteArray>
#include <QJsonArray>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

// The program-proxy lists as the client keeps them: names texts (names joined with ","), the
// stop-and-wait walk over the start list, the stored file "ProgramList.json" and the program port choice.
namespace program_lists {

// Split at ",", drop the empty parts, join again.
QString removeEmptyParts(const QString &names);
// The name alone when names is empty, else names + "," + name.
QString appendName(const QString &names, const QString &name);
// Empty when names equals name; parts equal to name removed when names holds a ","; else unchanged.
QString removeName(const QString &names, const QString &name);
// Whether name is one of the parts (the whole text when it holds no ",").
bool hasName(const QString &names, const QString &name);
// 1 when names holds no ","; else the number of non-empty parts.
int startListSize(const QString &names);

// One step of the "ADD" / "DELETE" walk over a start list. counter is the position, kept by the caller
// between the agent's answers; it is reset to 0 on Finish.
struct WalkStep
{
    enum Kind { Nothing, Send, Finish };
    Kind kind = Nothing;
    QString name; // Send: the program to name in the command
};
WalkStep nextWalkStep(const QString &startList, int &counter);
// The names a whole-list push sends: every part that is neither the placeholder nor empty.
QStringList pushableNames(const QString &names);

// Domain syntax: 3 to 255 characters, at least two labels of 1 to 63 letters, digits or hyphens, none
// starting with a hyphen.
bool isDomainName(const QString &text);

// Entries (ProgramInfo, owned by the caller) from a stored "program" array; programs whose executable
// is gone are dropped. names receives the start list. An empty array gives one placeholder.
QList<QObject *> programEntries(const QJsonArray &array, QString &names);
// Entries from a stored "blackDomain" array; names receives the domains joined with ",".
QList<QObject *> domainEntries(const QJsonArray &array, QString &names);
// The file's text: compact JSON, a key left out when its list is empty. Elements that are not
// ProgramInfo are skipped.
QByteArray programListJson(const QList<QObject *> &programs, const QList<QObject *> &blackDomains);

// The program port: with start port s and port count c, drawn from [s - 4c, s - 2c) when s + 4c reaches
// 65535, else from [s + 2c, s + 4c); a port already taken is stepped by one away from the table. With no
// ports (c = 0) the start port itself, which no table entry holds.
int chooseProgramPort(int startPort, int portCount, quint32 random, const QList<int> &taken);

} // namespace program_lists
