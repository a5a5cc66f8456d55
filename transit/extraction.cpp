/*
 * Checks the query parameters of a local extraction into an ExtractionQuery, turns that query into
 * the line service's form fields, reads the service's JSON line list into Lines, and writes both
 * the answer for the extraction's caller and the ApiForward datagram for the client. The helpers
 * in the unnamed namespace measure the JSON-escaped size of each value, so apiForwardDatagram can
 * shorten city, country and ISP one character at a time until the datagram fits
 * kMaxReportDatagram. Each parse function resets its output first and returns an empty string on
 * success or the reason on failure.
 */
#include "transit/extraction.h"

#include "transit/control.h"
#include "transit/scramble.h"
#include "transit/validate.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>

namespace transit {

namespace {

// Length limit that isPlainField applies to each location and ISP criterion of a query.
constexpr size_t kQueryField = 64;

QString text(const std::string &value)
{
    return QString::fromUtf8(value.data(), int(value.size()));
}

// A missing parameter reads as empty, the same as no restriction; for a repeated parameter, find
// picks one of its values.
std::string param(const std::multimap<std::string, std::string> &params, const char *name)
{
    const auto it = params.find(name);
    return it == params.end() ? std::string() : it->second;
}

// Turns "all" into empty, so both mean no restriction to the line service.
std::string criterion(const std::string &value)
{
    return value == "all" ? std::string() : value;
}

// Numbers are accepted as well as strings: a numeric member is written with up to 15 significant
// digits, so 12345 gives "12345" and not "12345.000000". Any other type reads as empty.
std::string member(const QJsonObject &object, const char *name)
{
    const QJsonValue value = object.value(QLatin1String(name));
    if (value.isDouble())
        return QString::number(value.toDouble(), 'g', 15).toStdString();
    return value.toString().toStdString();
}

// Bytes the character that ends at `end` takes in a JSON string as QJsonDocument writes it (UTF-8, with
// quote, backslash and control characters escaped), and how many UTF-16 units it has.
int jsonBytesBefore(const QString &value, int end, int &units)
{
    const ushort last = value.at(end - 1).unicode();
    units = 1;
    // A low surrogate preceded by a high one is a single supplementary character of four UTF-8
    // bytes; it is counted as two units so the caller steps over the whole pair.
    if (end >= 2 && QChar::isLowSurrogate(last) && QChar::isHighSurrogate(value.at(end - 2).unicode())) {
        units = 2;
        return 4;
    }
    // Characters with a short escape take two bytes; for example, a quote becomes a backslash and
    // a quote.
    if (last == '"' || last == '\\' || last == '\b' || last == '\f' || last == '\n' || last == '\r'
        || last == '\t')
        return 2;
    if (last < 0x20 || QChar::isSurrogate(last))
        return 6; // written as \uXXXX
    // Otherwise the plain UTF-8 length: U+00E9 takes 2 bytes and U+20AC takes 3.
    return last < 0x80 ? 1 : last < 0x800 ? 2 : 3;
}

int jsonSize(const QString &value)
{
    // Walks back from the end one character at a time, so a surrogate pair is counted once; the
    // two characters a and " give 1 + 2 = 3.
    int size = 0;
    for (int end = value.size(), units = 0; end > 0; end -= units)
        size += jsonBytesBefore(value, end, units);
    return size;
}

// Removes the last character (a surrogate pair as a whole); returns the bytes it took in the datagram.
int dropLastCharacter(QString &value)
{
    int units = 0;
    // The value must not be empty, because jsonBytesBefore reads its last unit; the caller only
    // drops from values whose tracked size is above zero.
    const int bytes = jsonBytesBefore(value, value.size(), units);
    value.chop(units);
    return bytes;
}

std::string forwardDatagram(
    const QString &ip, const QString &port, const QString &city, const QString &country, const QString &isp)
{
    const QJsonObject forward { { "bind_ip", ip }, { "port", port }, { "city", city }, { "country", country },
        { "Isp", isp } };
    return QJsonDocument(QJsonObject { { "ApiForward", forward } })
        .toJson(QJsonDocument::Compact)
        .toStdString();
}

} // namespace

std::string parseExtractionQuery(
    const std::multimap<std::string, std::string> &params, int defaultPort, ExtractionQuery &query)
{
    // Reset first, so a query that fails partway keeps no values from an earlier call.
    query = ExtractionQuery();
    const std::string num = param(params, "num");
    // An absent num keeps the default of one line.
    if (!num.empty()) {
        const auto value = parseBoundedInt(num, 1, kMaxExtraction);
        if (!value)
            return "num must be 1 to " + std::to_string(kMaxExtraction);
        query.num = int(*value);
    }
    const std::string type = param(params, "t");
    if (type == "json" || type == "2")
        query.json = true;
    else if (!type.empty() && type != "txt" && type != "1")
        return "t must be txt or json";
    const std::string port = param(params, "port");
    // An absent port, or "all", leaves the caller's default as the first port.
    query.firstPort = defaultPort;
    if (!port.empty() && port != "all") {
        const auto value = parsePort(port);
        if (!value)
            return "invalid port";
        query.firstPort = *value;
    }
    // Parallel arrays: the i-th target gets the parameter named names[i], and that name goes into
    // the error text.
    std::string *targets[] = { &query.country, &query.state, &query.city, &query.zip, &query.isp };
    const char *names[] = { "country", "state", "city", "zip", "isp" };
    for (size_t i = 0; i < 5; ++i) {
        *targets[i] = criterion(param(params, names[i]));
        if (!isPlainField(*targets[i], kQueryField))
            return std::string("invalid ") + names[i];
    }
    query.startIp = param(params, "start");
    query.endIp = param(params, "end");
    // A range needs both ends; when only one is given, both are dropped and the query has no range
    // instead of failing.
    if (query.startIp.empty() != query.endIp.empty())
        query.startIp.clear(), query.endIp.clear();
    // Testing startIp is enough here, because the previous step leaves both ends empty or both
    // set.
    if (!query.startIp.empty() && (!isIpv4(query.startIp) || !isIpv4(query.endIp)))
        return "start and end must be IPv4 addresses";
    return {};
}

std::vector<std::pair<std::string, std::string>> lineRequestFields(
    const ExtractionQuery &query, const std::string &user, const std::string &password)
{
    // The query's zip is sent as "postal", and the account's user and password are sent scrambled.
    return { { "num", std::to_string(query.num) }, { "country", query.country }, { "state", query.state },
        { "city", query.city }, { "postal", query.zip }, { "start_ip", query.startIp },
        { "end_ip", query.endIp }, { "isp", query.isp }, { "user", scramble(user) },
        { "pwd", scramble(password) } };
}

std::string parseLineList(const std::string &body, const std::string &domain, std::vector<Line> &lines)
{
    // Cleared first, so a failed answer returns no lines.
    lines.clear();
    const QJsonDocument document = QJsonDocument::fromJson(QByteArray::fromStdString(body));
    if (!document.isObject())
        return "the line service answered with something other than JSON";
    const QJsonObject object = document.object();
    // A missing code reads as 0, which counts as success.
    if (object.value("code").toInt(0) != 0) {
        const std::string message = object.value("msg").toString().toStdString();
        // An empty msg is replaced, so the caller always gets a reason.
        return message.empty() ? "the line service refused the request" : message;
    }
    const QJsonArray data = object.value("data").toArray();
    for (const QJsonValue &value : data) {
        // A non-object entry reads as an empty object, with all its members empty.
        const QJsonObject entry = value.toObject();
        Line line;
        line.ip = unscramble(member(entry, "ip"));
        line.server = member(entry, "server");
        line.city = member(entry, "city");
        line.country = member(entry, "country");
        line.isp = member(entry, "isp");
        line.sn = member(entry, "sn");
        line.forward = member(entry, "forward");
        line.lineOperator = member(entry, "operator");
        line.poolTag = member(entry, "pool_tag");
        line.type = "api";
        const bool fieldsOk = isPlainField(line.city, 128) && isPlainField(line.country, 128)
            && isPlainField(line.isp, 128) && isPlainField(line.sn, 128) && isPlainField(line.forward, 255)
            && isPlainField(line.lineOperator, 128) && isPlainField(line.poolTag, 128);
        // A line is kept only when its exit address, its other fields and its upstream all pass;
        // upstreamFromText fills the upstream from server on domain. A failure skips just that
        // entry, not the whole answer.
        if (isHostName(line.ip) && fieldsOk && upstreamFromText(line.server, domain, line))
            lines.push_back(std::move(line));
    }
    return {};
}

std::string extractionAnswer(const std::vector<BoundLine> &bound, const std::string &address, bool json)
{
    if (!json) {
        std::string out;
        for (const BoundLine &entry : bound)
            out += address + ":" + std::to_string(entry.port) + "\r\n";
        return out;
    }
    QJsonArray data;
    for (const BoundLine &entry : bound) {
        // JSON form: each port is listed under the shared local address, together with the line's
        // exit address and location.
        data.append(QJsonObject { { "ip", text(address) }, { "port", entry.port },
            { "bind_ip", text(entry.line.ip) }, { "city", text(entry.line.city) },
            { "country", text(entry.line.country) }, { "isp", text(entry.line.isp) } });
    }
    return envelope(0, "success", data);
}

std::string apiForwardDatagram(const BoundLine &bound)
{
    const QString ip = text(bound.line.ip);
    const QString port = QString::number(bound.port);
    QString values[3] = { text(bound.line.city), text(bound.line.country), text(bound.line.isp) };
    // Sizes are tracked per value, so the loop does not have to measure again after every drop.
    int sizes[3] = { jsonSize(values[0]), jsonSize(values[1]), jsonSize(values[2]) };
    for (;;) {
        const std::string datagram = forwardDatagram(ip, port, values[0], values[1], values[2]);
        // Each pass rebuilds and measures the whole datagram, so key names, quotes and escapes are
        // counted exactly.
        if (datagram.size() <= kMaxReportDatagram)
            return datagram;
        if (sizes[0] + sizes[1] + sizes[2] == 0)
            return datagram; // cannot happen: address and port alone stay far below the limit
        // The longest value loses characters until the excess is gone; the loop checks the result.
        long excess = long(datagram.size() - kMaxReportDatagram);
        while (excess > 0) {
            // On a tie the first of city, country and ISP is chosen, since max_element returns the
            // first largest element.
            const size_t longest = size_t(std::max_element(sizes, sizes + 3) - sizes);
            if (sizes[longest] == 0)
                break;
            const int dropped = dropLastCharacter(values[longest]);
            sizes[longest] -= dropped;
            // A dropped character can take more bytes than were needed, so the excess may go below
            // zero; the next rebuild decides whether the datagram fits.
            excess -= dropped;
        }
    }
}

} // namespace transit
