/*
 * Turns an extraction reply into ProxyServerInfo lines and keeps them in two lists: the displayed
 * line list with its seven pre-sorted copies, and the auto-proxy list. applyReply checks the reply
 * code and then clears or keeps the target list according to the modes. It has appendLines decrypt
 * each address and build the new lines through makeLine, re-sorts the copies and lets conclusion
 * pick the outcome. order serves a screen's column sort by copying a pre-sorted list instead of
 * sorting. The take and release calls remove a line from the list and from every copy, so the
 * copies hold the same objects as the list.
 */
#include "model/line_list.h"

#include "model/json_value.h"
#include "model/proxy_server_info.h"
#include "store/deployment.h"
#include "store/encryptor.h"

#include <QCryptographicHash>
#include <QJsonArray>
#include <QRandomGenerator>

const QString LineOutcome::kEmptyMessage
    = QStringLiteral("Proxy list is empty, please check if the search criteria you entered are correct");
const QString LineOutcome::kRefreshedMessage = QStringLiteral("Proxylist refreshed successfully");
const QString LineOutcome::kRefusedTail = QStringLiteral("first");

namespace {

constexpr int kSessionSaltLength = 7;
// drawPing draws 0 to kPingSpan-1 and adds kPingFloor to draws below kPingFloor, so the figures
// fall in 30 to 99.
constexpr int kPingFloor = 30;
constexpr int kPingSpan = 100;

// Column-sort types of the screens that address the line list.
const struct
{
    int typeinfo;
    LineKey key;
} kOrderTypes[] = { { 0, LineKey::Address }, { 1, LineKey::Latency }, { 2, LineKey::Country },
    { 3, LineKey::City }, { 4, LineKey::Postal }, { 13, LineKey::State }, { 16, LineKey::Isp } };

QString hiddenIp(const QString &ip)
{
    return ip.section(QLatin1Char('.'), 0, 0) + QLatin1Char('.') + ip.section(QLatin1Char('.'), 1, 1)
        + QStringLiteral(".***.***");
}

// Whole entries of a comma-separated address text, so that 1.2.3.4 is not found inside 11.2.3.45.
void addAddresses(QSet<QString> &set, const QString &text)
{
    for (const QString &entry : text.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        const QString address = entry.trimmed();
        if (!address.isEmpty())
            set.insert(address);
    }
}

// Linear search returning the first line with this address, or nullptr; elements are cast without
// a check, so the list must hold only ProxyServerInfo objects.
ProxyServerInfo *lineWithIp(const QList<QObject *> &lines, const QString &ip)
{
    for (QObject *object : lines) {
        auto *line = static_cast<ProxyServerInfo *>(object);
        if (line->qIp() == ip)
            return line;
    }
    return nullptr;
}

// Each line is scheduled with deleteLater and then the list is emptied, so it no longer reaches
// any of them.
void releaseAll(QList<QObject *> &lines)
{
    for (QObject *line : qAsConst(lines))
        line->deleteLater();
    lines.clear();
}

} // namespace

// Seeds the duplicate check of appendLines; a set spares a scan of the list for each reply
// element.
QSet<QString> addressesOf(const QList<QObject *> &lines)
{
    QSet<QString> out;
    out.reserve(lines.size());
    for (QObject *object : lines)
        out.insert(static_cast<ProxyServerInfo *>(object)->qIp());
    return out;
}

// Values 30..59 come up twice as often.
int LineList::drawPing()
{
    const int ping = int(QRandomGenerator::global()->bounded(kPingSpan));
    return ping < kPingFloor ? ping + kPingFloor : ping;
}

LineList::LineList(QObject *objectParent, std::function<QString(int)> randomLetters)
    : m_objectParent(objectParent)
    , m_randomLetters(std::move(randomLetters))
{ }

// Lines still held are deleted at once here, unlike the deleteLater used by the release calls.
LineList::~LineList()
{
    qDeleteAll(m_lines);
    qDeleteAll(m_autoProxy);
}

LineOutcome LineList::applyReply(
    const QJsonObject &envelope, const LineModes &modes, const LineContext &context)
{
    LineOutcome outcome;
    // A non-zero code returns with the service's message before any list is touched, so the
    // previous lines stay.
    if (json::replyCode(envelope) != 0) {
        outcome.kind = LineOutcome::Kind::Refused;
        outcome.message = json::replyMsg(envelope);
        return outcome;
    }
    // Auto-proxy mode replaces only the auto-proxy list, refresh mode keeps the line list and
    // appends to it, and any other mode releases the line list and its copies before the new lines
    // come in.
    if (modes.autoProxy)
        releaseAll(m_autoProxy);
    else if (!modes.proxyRefresh)
        clearLineList();
    const QJsonArray data = envelope.value(QLatin1String("data")).toArray();
    outcome.added = appendLines(data, modes, context);
    // A refresh that added nothing ends here without resorting; in all-port mode it goes on to
    // conclusion instead, where it reports AllPortEmpty.
    if (outcome.added == 0 && modes.proxyRefresh && !modes.allPortProxy) {
        outcome.kind = LineOutcome::Kind::NothingNew;
        return outcome;
    }
    // Auto-proxy lines never enter the sorted copies, so only a change to the line list needs a
    // resort.
    if (!modes.autoProxy)
        resortCopies();
    // For example, a plain extraction with an empty data array has already cleared the list, so
    // conclusion gives Empty and the empty message is attached.
    outcome.kind = conclusion(modes, data.isEmpty());
    if (outcome.kind == LineOutcome::Kind::Empty)
        outcome.message = LineOutcome::kEmptyMessage;
    else if (outcome.kind == LineOutcome::Kind::Refreshed)
        outcome.message = LineOutcome::kRefreshedMessage;
    return outcome;
}

int LineList::appendLines(const QJsonArray &data, const LineModes &modes, const LineContext &context)
{
    // Only all-port mode skips addresses that are already bound or were refused.
    QSet<QString> skipped;
    if (modes.allPortProxy) {
        addAddresses(skipped, context.boundAddresses);
        addAddresses(skipped, context.failedAddresses);
    }
    // Seeded from the line list even when the lines go to the auto-proxy list, so an auto-proxy
    // line never repeats an address the line list holds.
    QSet<QString> taken = addressesOf(m_lines);
    const Encryptor encryptor(Deployment::instance().fileKey());
    int added = 0;
    for (int i = 0; i < data.size(); ++i) {
        const QJsonObject element = data.at(i).toObject();
        const QString ip = encryptor.decryptText(json::text(element, "ip"));
        // A line without a readable address cannot be bound. A reply may repeat an address; the first one
        // wins in every mode.
        if (ip.isEmpty() || skipped.contains(ip) || taken.contains(ip))
            continue;
        taken.insert(ip);
        ++added;
        // i counts every element of data, skipped ones included, so ids follow reply positions and
        // can have gaps: if element 0 is skipped, the first line made gets id 1.
        ProxyServerInfo *line = makeLine(element, i, ip, context.account);
        (modes.autoProxy ? m_autoProxy : m_lines).append(line);
    }
    return added;
}

LineOutcome::Kind LineList::conclusion(const LineModes &modes, bool dataEmpty) const
{
    // The automatic mode binds from its own list: that list decides whether the extraction gave lines.
    if (modes.autoProxy)
        return m_autoProxy.isEmpty() ? LineOutcome::Kind::AutoProxyEmpty : LineOutcome::Kind::Refreshed;
    // In all-port refresh mode the kept list may be non-empty, and an empty data array still
    // reports AllPortEmpty then.
    if (m_lines.isEmpty() || dataEmpty)
        return modes.allPortProxy ? LineOutcome::Kind::AllPortEmpty : LineOutcome::Kind::Empty;
    return LineOutcome::Kind::Refreshed;
}

ProxyServerInfo *LineList::makeLine(
    const QJsonObject &element, int index, const QString &ip, const QString &account)
{
    auto *line = new ProxyServerInfo(m_objectParent);
    line->setQId(index);
    line->setQPing(drawPing());
    // The address fields are set after fillLineFields, so the decrypted address and its masked
    // form are the ones the line keeps.
    fillLineFields(line, element);
    line->setQIp(ip);
    line->setQHideIp(hiddenIp(ip));
    line->setQBindTime(0);
    line->setQBindPort(0);
    line->setQExpired(1);
    // The session id is the MD5 hex of account, address and seven random letters, so it also
    // depends on the letters, not only on the account and address.
    const QByteArray sessionSource = (account + ip + m_randomLetters(kSessionSaltLength)).toUtf8();
    line->setQSessionId(
        QString::fromLatin1(QCryptographicHash::hash(sessionSource, QCryptographicHash::Md5).toHex()));
    const QString unit = json::text(element, "unit");
    line->setQUnit(unit);
    // The price is the second space-separated word of unit: "a b c" gives "b", and a unit without
    // a space gives an empty price.
    line->setQPrice(unit.split(QLatin1Char(' ')).value(1));
    return line;
}

void LineList::resortCopies()
{
    // Each of the first seven keys gets a fresh stable sort of the current list, replacing the
    // previous copy.
    for (int k = 0; k < kLineKeyCount; ++k)
        m_sorted[size_t(k)] = sortedLines(m_lines, LineKey(k));
}

// Uses the same table as order, so every type accepted here is one that order handles.
bool LineList::ordersLineList(int typeinfo)
{
    for (const auto &row : kOrderTypes) {
        if (row.typeinfo == typeinfo)
            return true;
    }
    return false;
}

bool LineList::order(bool descending, int typeinfo)
{
    for (const auto &row : kOrderTypes) {
        if (row.typeinfo == typeinfo) {
            // m_lines becomes a copy of the sorted list, reversed when descending, so later takes
            // work on the displayed order; the sorted copies themselves stay as they were.
            m_lines = displayOrder(sortedCopy(row.key), descending);
            return true;
        }
    }
    return false;
}

ProxyServerInfo *LineList::first() const
{
    return m_lines.isEmpty() ? nullptr : static_cast<ProxyServerInfo *>(m_lines.first());
}

ProxyServerInfo *LineList::findByIp(const QString &ip) const
{
    return lineWithIp(m_lines, ip);
}

ProxyServerInfo *LineList::takeByIp(const QString &ip)
{
    ProxyServerInfo *line = lineWithIp(m_lines, ip);
    if (!line)
        return nullptr;
    // The line is removed from m_lines and from every copy so that no copy keeps a line the list
    // gave up; removeOne is enough because each object appears once per list.
    m_lines.removeOne(line);
    for (QList<QObject *> &copy : m_sorted)
        copy.removeOne(line);
    return line;
}

bool LineList::releaseByIp(const QString &ip)
{
    ProxyServerInfo *line = takeByIp(ip);
    if (line)
        line->deleteLater();
    return line != nullptr;
}

ProxyServerInfo *LineList::firstAutoProxy() const
{
    return m_autoProxy.isEmpty() ? nullptr : static_cast<ProxyServerInfo *>(m_autoProxy.first());
}

// Auto-proxy lines never enter the sorted copies, so only m_autoProxy is searched and edited.
ProxyServerInfo *LineList::takeAutoProxyByIp(const QString &ip)
{
    ProxyServerInfo *line = lineWithIp(m_autoProxy, ip);
    if (line)
        m_autoProxy.removeOne(line);
    return line;
}

bool LineList::releaseAutoProxyByIp(const QString &ip)
{
    ProxyServerInfo *line = takeAutoProxyByIp(ip);
    if (line)
        line->deleteLater();
    return line != nullptr;
}

void LineList::clearLineList()
{
    // The copies are emptied before the lines are released, so none of them keeps a pointer to a
    // line scheduled for deletion.
    for (QList<QObject *> &copy : m_sorted)
        copy.clear();
    releaseAll(m_lines);
}

void LineList::clear()
{
    clearLineList();
    releaseAll(m_autoProxy);
}
