/*
 * Builds the request bodies and queries sent to the two fingerprint browsers' local interfaces,
 * and reads their answers into WindowRecord lists and open outcomes. Bodies are composed with
 * OrderedJson, which appends each member as compact JSON text in call order, so a body's field
 * order is exactly its chain of add calls. Each key and value is first written by jsonText, so
 * escaping matches QJsonDocument. List answers go through listOf to "data"."list", and each object
 * element becomes a WindowRecord through bitWindow or adsWindow.
 */
#include "model/fingerprint_bridge.h"

#include "model/json_value.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace fingerprint {

namespace {

// Sent as pageSize and page_size in the two list requests; the bit list body always asks for page
// 0.
const int kListPageSize = 100;
// Upper bound for plausibleWindowId, counted in UTF-16 units as QString::size counts them.
const int kMaxIdLength = 256;

// Yields an empty array when any level is missing or of another type, because toObject and toArray
// give empty values then.
QJsonArray listOf(const QJsonObject &answer)
{
    return answer.value(QLatin1String("data")).toObject().value(QLatin1String("list")).toArray();
}

// One value written as QJsonDocument writes it (escaping and all): the one element of an array.
QByteArray jsonText(const QJsonValue &value)
{
    // Wrapping the value in an array lets QJsonDocument, which writes only objects and arrays,
    // write a bare value; for 5 the text is "[5]" and mid(1, 1) leaves "5".
    const QByteArray array = QJsonDocument(QJsonArray { value }).toJson(QJsonDocument::Compact);
    return array.mid(1, array.size() - 2);
}

// Field names are copied one to one; a missing or mistyped field reads as empty text or 0 through
// the json readers.
WindowRecord bitWindow(const QJsonObject &element)
{
    WindowRecord w;
    w.browserType = bitType();
    w.groupName = json::text(element, "groupName");
    w.groupId = json::text(element, "groupId");
    w.name = json::text(element, "name");
    w.remark = json::text(element, "remark");
    w.id = json::text(element, "id");
    w.seq = json::integer(element, "seq");
    w.status = json::integer(element, "status");
    w.port = json::integer(element, "port");
    return w;
}

// The ADS list carries no sequence number, so seq is the 1-based array position (index 0 gives 1);
// skipped non-object elements still count, so seq can jump.
WindowRecord adsWindow(const QJsonObject &element, int index)
{
    WindowRecord w;
    w.browserType = adsType();
    // The id comes from user_id and ip goes to localIp; status and groupId keep their defaults.
    w.id = json::text(element, "user_id");
    w.name = json::text(element, "name");
    w.remark = json::text(element, "remark");
    w.groupName = json::text(element, "groupName");
    w.seq = index + 1;
    w.localIp = json::text(element, "ip");
    w.port = json::integer(element, "port");
    return w;
}

} // namespace

// The value is written to text at once, so a later change to the caller's value does not reach
// this object.
OrderedJson &OrderedJson::add(const QString &key, const QJsonValue &value)
{
    return addRaw(key, jsonText(value));
}

// Nests the other object as its text at this moment; later adds to it are not seen here.
OrderedJson &OrderedJson::add(const QString &key, const OrderedJson &object)
{
    return addRaw(key, object.toJson());
}

// A comma goes before every member but the first, so the text never ends with one; keys are
// escaped through jsonText, but value goes in as given and must already be JSON text.
OrderedJson &OrderedJson::addRaw(const QString &key, const QByteArray &value)
{
    if (!m_members.isEmpty())
        m_members.append(',');
    m_members.append(jsonText(key)).append(':').append(value);
    return *this;
}

QByteArray OrderedJson::toJson() const
{
    // An object with no members writes {}.
    return '{' + m_members + '}';
}

QByteArray bitListBody()
{
    // QString() becomes an empty JSON string, not null, so this writes
    // {"page":0,"pageSize":100,"groupId":""}.
    return OrderedJson().add("page", 0).add("pageSize", kListPageSize).add("groupId", QString()).toJson();
}

QByteArray bitUpdateBody(
    const QString &id, int port, const QString &host, const QString &proxyType, int proxyMethod)
{
    // Proxy credentials are sent as empty strings and the fingerprint as a nested object holding
    // only coreVersion "104".
    return OrderedJson()
        .add("id", id)
        .add("proxyMethod", proxyMethod)
        .add("proxyType", proxyType)
        .add("host", host)
        .add("port", port)
        .add("proxyUserName", QString())
        .add("proxyPassword", QString())
        .add("browserFingerPrint", OrderedJson().add("coreVersion", QStringLiteral("104")))
        .toJson();
}

QByteArray adsUpdateBody(const QString &id, int port, const QString &host)
{
    // Proxy software and type are fixed to other and socks5; only host and port vary.
    const OrderedJson proxy = OrderedJson()
                                  .add("proxy_soft", QStringLiteral("other"))
                                  .add("proxy_type", QStringLiteral("socks5"))
                                  .add("proxy_host", host)
                                  .add("proxy_port", port);
    return OrderedJson().add("user_id", id).add("user_proxy_config", proxy).toJson();
}

QByteArray bitOpenBody(const QString &id, bool loadExtensions, bool extractIp)
{
    return OrderedJson()
        .add("id", id)
        .add("loadExtensions", loadExtensions)
        .add("extractIp", extractIp)
        .toJson();
}

QByteArray bitIdBody(const QString &id)
{
    return OrderedJson().add("id", id).toJson();
}

QByteArray bitCacheClearBody(const QString &id)
{
    // ids is an array even for one window, as in {"ids":["abc"]}.
    return OrderedJson().add("ids", QJsonArray { id }).toJson();
}

QUrlQuery adsListQuery()
{
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("page_size"), QString::number(kListPageSize));
    return query;
}

QUrlQuery adsUserQuery(const QString &id)
{
    // Encoded whole, so that no character of an id ("&", "%", "+") changes the query.
    return QUrlQuery(QStringLiteral("user_id=") + QString::fromLatin1(QUrl::toPercentEncoding(id)));
}

bool bitSucceeded(const QJsonObject &answer)
{
    // toBool(false) gives false for a missing member or one of another type, the string "true"
    // included.
    return answer.value(QLatin1String("success")).toBool(false);
}

QList<WindowRecord> bitWindows(const QJsonObject &answer)
{
    QList<WindowRecord> windows;
    for (const QJsonValue &element : listOf(answer)) {
        if (element.isObject())
            windows.append(bitWindow(element.toObject()));
    }
    return windows;
}

QList<WindowRecord> adsWindows(const QJsonObject &answer)
{
    QList<WindowRecord> windows;
    const QJsonArray list = listOf(answer);
    // An index loop rather than a range loop, because the position becomes seq.
    for (int i = 0; i < list.size(); ++i) {
        if (list.at(i).isObject())
            windows.append(adsWindow(list.at(i).toObject(), i));
    }
    return windows;
}

OpenOutcome openOutcome(const QJsonObject &answer, bool isAds)
{
    // msg is read the same way for both browsers; a missing one gives empty text.
    const QString msg = json::text(answer, "msg");
    // ADS counts code 0 as opened, and replyCode reads a missing code as 0 too; bit needs success
    // true.
    if (isAds)
        return { json::replyCode(answer) == 0, msg };
    return { bitSucceeded(answer), msg };
}

bool plausibleWindowId(const QString &id)
{
    if (id.isEmpty() || id.size() > kMaxIdLength)
        return false;
    for (const QChar c : id) {
        // Other_Control covers the C0 and C1 controls such as newline and tab; format characters
        // and others pass.
        if (c.category() == QChar::Other_Control)
            return false;
    }
    return true;
}

} // namespace fingerprint
