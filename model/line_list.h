#pragma once

#include "model/line_order.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>

#include <array>
#include <functional>

class ProxyServerInfo;

// The addresses of lines (ProxyServerInfo objects).
QSet<QString> addressesOf(const QList<QObject *> &lines);

// Which kind of extraction is under way; the flags belong to the port and program-proxy steps.
struct LineModes
{
    bool autoProxy = false; // lines go to the auto-proxy list, the line list stays as it is
    bool proxyRefresh = false; // the line list grows instead of being replaced
    bool allPortProxy = false; // a batch binding every port is running
};

// What an extraction needs besides the reply.
struct LineContext
{
    QString account; // account name: part of every line's session id
    // All-port batch: comma-separated addresses already bound and refused; lines with them are skipped.
    QString boundAddresses;
    QString failedAddresses;
};

// How an extraction ended, for the screens.
struct LineOutcome
{
    enum class Kind {
        Refused, // the service answered a non-zero code; message = its "msg"
        NothingNew, // refresh mode found no new address: batch end, type 6
        AutoProxyEmpty, // automatic mode got no line: batch end, type 4
        AllPortEmpty, // all-port mode got no line: batch counter back to 0, batch end, type 5
        Empty, // message = kEmptyMessage
        Refreshed, // message = kRefreshedMessage
    };
    Kind kind = Kind::Empty;
    QString message;
    int added = 0; // lines made from this reply

    static const QString kEmptyMessage;
    static const QString kRefreshedMessage;
    // Second status a refused extraction reports, after the service's own text.
    static const QString kRefusedTail;
};

// The line list of the last extraction, its seven sorted copies and the auto-proxy list.
//
// Ownership: every line is made with objectParent as its QObject parent (Controller passes itself), so
// the QML engine never takes it over. A line leaves through take...() still parented but no longer held
// here: the caller keeps it (lines of the day, history) or releases it. Lines this class drops are
// released with deleteLater(), because the screens may still hold them until the event loop turns; the
// destructor deletes what is left.
//
// The sorted copies hold the same objects as the line list, in key order; they are rebuilt once per
// extraction and kept in step by every removal, so ordering for the screens is a copy, never a sort.
class LineList
{
public:
    // randomLetters(n): n random letters for the session ids.
    LineList(QObject *objectParent, std::function<QString(int)> randomLetters);
    ~LineList();
    Q_DISABLE_COPY(LineList)

    // Turns an answer of the line extraction into lines per the modes and says how it ended.
    LineOutcome applyReply(const QJsonObject &envelope, const LineModes &modes, const LineContext &context);

    const QList<QObject *> &lines() const { return m_lines; }
    int size() const { return int(m_lines.size()); }
    const QList<QObject *> &sortedCopy(LineKey key) const { return m_sorted[size_t(key)]; }
    const QList<QObject *> &autoProxyLines() const { return m_autoProxy; }

    // Whether a column-sort type of the screens addresses the line list (0, 1, 2, 3, 4, 13, 16).
    static bool ordersLineList(int typeinfo);
    // Shows the sorted copy of typeinfo's key in the line list, ascending or descending. False, and
    // nothing changed, for a type that is not the line list's.
    bool order(bool descending, int typeinfo);

    ProxyServerInfo *first() const;
    ProxyServerInfo *findByIp(const QString &ip) const;
    // Removes the line with this address from the list and its copies; the caller keeps it.
    ProxyServerInfo *takeByIp(const QString &ip);
    // Removes it and releases it. False when no line has the address.
    bool releaseByIp(const QString &ip);

    ProxyServerInfo *firstAutoProxy() const;
    ProxyServerInfo *takeAutoProxyByIp(const QString &ip);
    bool releaseAutoProxyByIp(const QString &ip);

    // Releases every line of the list, its copies and the auto-proxy list.
    void clear();

    // The latency figure a new line shows: 0 to 99 drawn uniformly, lifted by 30 below 30.
    static int drawPing();

private:
    // Makes the lines of the answer's elements that are new; returns how many.
    int appendLines(const QJsonArray &data, const LineModes &modes, const LineContext &context);
    LineOutcome::Kind conclusion(const LineModes &modes, bool dataEmpty) const;
    ProxyServerInfo *makeLine(
        const QJsonObject &element, int index, const QString &ip, const QString &account);
    void clearLineList();
    void resortCopies();

    QObject *m_objectParent;
    std::function<QString(int)> m_randomLetters;
    QList<QObject *> m_lines;
    std::array<QList<QObject *>, kLineKeyCount> m_sorted;
    QList<QObject *> m_autoProxy;
};
