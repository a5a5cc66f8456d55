#pragma once

#include <QJsonObject>
#include <QList>
#include <QString>
#include <QUrlQuery>

// What the client sends to the local interfaces of the two fingerprint browsers and what it reads from
// their answers. The first ("bit") takes JSON posts and answers {"success","msg","data"}; the second
// ("ADS") takes queries and JSON posts and answers the envelope {"code","msg","data"}.
namespace fingerprint {

inline QString bitType()
{
    return QStringLiteral("bit");
}
inline QString adsType()
{
    return QStringLiteral("ADS");
}

// One window as an answer lists it.
struct WindowRecord
{
    QString browserType;
    QString groupName;
    QString groupId;
    QString name;
    QString remark;
    QString id;
    QString localIp;
    int seq = 0;
    int status = 0;
    int port = 0;
};

// A JSON object whose members keep the order they were added in (QJsonObject sorts them), written compact.
class OrderedJson
{
public:
    OrderedJson &add(const QString &key, const QJsonValue &value);
    OrderedJson &add(const QString &key, const OrderedJson &object);
    QByteArray toJson() const;

private:
    OrderedJson &addRaw(const QString &key, const QByteArray &value);
    QByteArray m_members;
};

// Request bodies (compact JSON) and queries, fields in the order the browsers document them.
QByteArray bitListBody();
QByteArray bitUpdateBody(
    const QString &id, int port, const QString &host, const QString &proxyType, int proxyMethod);
QByteArray adsUpdateBody(const QString &id, int port, const QString &host);
QByteArray bitOpenBody(const QString &id, bool loadExtensions, bool extractIp);
QByteArray bitIdBody(const QString &id);
QByteArray bitCacheClearBody(const QString &id);
QUrlQuery adsListQuery();
QUrlQuery adsUserQuery(const QString &id);

// The first browser's answers: "success" true (a boolean, nothing else counts).
bool bitSucceeded(const QJsonObject &answer);
// Windows of a list answer ("data"."list"); elements that are not objects are skipped.
QList<WindowRecord> bitWindows(const QJsonObject &answer);
QList<WindowRecord> adsWindows(const QJsonObject &answer);

// The outcome of an open request, from its answer; isAds for the second browser's.
struct OpenOutcome
{
    bool opened = false;
    QString msg;
};
OpenOutcome openOutcome(const QJsonObject &answer, bool isAds);

// A window id is sent in a JSON body or a query value and never used as a path; still, an id with control
// characters or of unreasonable length is no id a browser hands out.
bool plausibleWindowId(const QString &id);

} // namespace fingerprint
