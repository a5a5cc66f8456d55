#pragma once

#include "devservice/faults.h"

#include <QJsonObject>
#include <QString>
#include <QVector>

#include <mutex>

namespace http {
struct Request;
struct Response;
} // namespace http

namespace devservice {

// Stand-in for the local interfaces of the two fingerprint browsers the client drives: the first ("bit")
// takes JSON posts and answers {"success","msg","data"}, the second ("ADS") takes queries and JSON posts and
// answers {"code","msg","data"}. Windows have state: proxy settings, open or closed, cache clears.
class FingerprintBrowsers
{
public:
    FingerprintBrowsers();

    http::Response handleBit(const http::Request &req);
    http::Response handleAds(const http::Request &req);

    // Both ports also serve "/__control/": fault (as the service's), reset, last?path=.
    struct Window
    {
        QString id;
        int seq = 0;
        QString name;
        QString remark;
        QString groupId;
        QString groupName;
        int status = 0; // 1 open
        int proxyMethod = 2;
        QString proxyType = QStringLiteral("noproxy");
        QString host;
        int port = 0;
        int cacheClears = 0;
    };

private:
    http::Response control(const http::Request &req);
    bool applyFault(const QString &path, bool ads, http::Response &res);
    void recordRequest(const http::Request &req);
    QJsonObject bitAnswer(const QString &path, const QJsonObject &body);
    QJsonObject adsAnswer(const QString &path, const QJsonObject &body, const QString &userId);
    Window *find(QVector<Window> &windows, const QString &id);
    void seed();

    std::mutex m_mutex;
    QVector<Window> m_bit;
    QVector<Window> m_ads;
    FaultTable m_faults;
    QHash<QString, QJsonObject> m_last;
    int m_nextDebugPort = 40001;
};

} // namespace devservice
