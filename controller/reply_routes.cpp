/*
 * Maps request addresses to Controller members. One table sends replies to deal handlers, and a
 * second sends timeouts to Controller signals; both are searched by substring. Each table is a
 * function-local static built on the first call, so the pointers returned by find and findTimeout
 * stay valid for the rest of the run. Every entry keeps its handler's name as text next to the
 * member pointer.
 */
#include "controller/reply_routes.h"

#include "controller/controller.h"

namespace {
bool contains(const QString &address, const char *path)
{
    // A null path never matches, which is how the null altPath of single-address routes drops out.
    // The match is a case-sensitive substring test, not an equality test.
    return path && address.contains(QLatin1String(path), Qt::CaseSensitive);
}
} // namespace

// The tables live inside the members: only ReplyRoutes may name Controller's private handlers.
const QVector<ReplyRoute> &ReplyRoutes::table()
{
    using C = Controller;
// Expands to an aggregate of the path, no alternative path, the handler's name as text and its
// member pointer.
#define ROUTE(path, handler)                                                                                 \
    {                                                                                                        \
        path, nullptr, #handler, &C::handler                                                                 \
    }
// Same as ROUTE, but with a second address that reaches the same handler.
#define ROUTE2(path, altPath, handler)                                                                       \
    {                                                                                                        \
        path, altPath, #handler, &C::handler                                                                 \
    }

    // The first match wins, so order matters. "/api/collect" is also a substring of
    // "/api/collect_remark" and "/api/collect_list", and both of those come before it, which is
    // why it does not catch their replies.
    static const QVector<ReplyRoute> kRoutes = {
        ROUTE("/client/conf/check_version", dealUpdateInfo),
        ROUTE("/api/collect_remark", dealCollectRemark),
        ROUTE("/api/del_tl_ip", dealBatchDeleteIps),
        ROUTE("/api/server/get_country", dealCountryFlag),
        ROUTE("/client/conf/config", dealConfig),
        ROUTE("/client/user/login", dealLoginInfo),
        ROUTE("/client/user/logout", dealLoginOut),
        ROUTE("/client/user/balance", dealUserIpNumber),
        ROUTE("/api/set_port_session", dealSetPortSession),
        ROUTE("/api/put_tl", dealputTodayListApi),
        ROUTE("/api/get_tl", dealGetTodayListApi),
        ROUTE("/api/freed_proxy_port", dealFreeProxyPort),
        ROUTE("/api/del_port_session", dealFreeOneProxyPort),
        ROUTE("/api/get_server_status", dealGetServerStatus),
        ROUTE("/api/v2/get_line_list", dealProxyServerInfo),
        ROUTE("/api/get_area_v2", dealAreaList),
        ROUTE("/client/conf/checkip", dealCheckIp),
        ROUTE("/api/sn_is_exist", dealSnIsExist),
        ROUTE("/api/user_set", dealLimitCountry),
        ROUTE("/client/msg/popup", dealGetv1popup),
        ROUTE("/client/msg/banner", dealGetBanner),
        ROUTE("/client/ex/get_exchange", dealGetExchange),
        ROUTE("/api/collect_list", dealgetCollectList),
        ROUTE("/api/collect", dealgetCollectIp),
        ROUTE("/api_domain", dealS5Domain),
        ROUTE("/client/log/install", dealInstallLog),
        ROUTE("/client/log/operate", dealOperateLog),
        ROUTE("/client/log/feedback", dealsendFeedbackLog),
        ROUTE("/client/conf/support_la", dealLanguageList),
        ROUTE("/client/user/register", dealRegister),
        ROUTE("/client/user/forget", dealForget),
        ROUTE("/client/user/send_code", dealSendCode),
        ROUTE("/client/user/set_frozen", dealSetFrozen),
        ROUTE("/client/log/crash", dealCrashLog),
        ROUTE("/api/v2/static_list", dealStaticLineList),
        ROUTE("/api/put_static", dealPutStatic),
        ROUTE("/api/static_used", dealStaticUsed),
        ROUTE("/client/user/static_info", dealStaticInfo),
        ROUTE("/api/set_static_port", dealSetStaticPort),
        ROUTE("/api/country_list", dealAllCountryList),
        ROUTE("/client/log/tiqu", dealLogTiqu),
        ROUTE("/api/del_static_used", dealDelStaticUsed),
        ROUTE("/api/static_renew", dealLongIP),
        ROUTE("/client/msg/notice", dealMsgNotice),
        ROUTE("/client/msg/read_notice", dealMsgRead),
        ROUTE("/client/msg/del_notice", dealMsgDelete),
        ROUTE("/client/user/set_static", dealSetStatic),
        ROUTE("/client/user/static_balance", dealStaticBalance),
        ROUTE("/browser/list", dealBitBrowserList),
        ROUTE("/api/v1/user/list", dealAdsBrowserList),
        ROUTE2("/browser/update", "/api/v1/user/update", dealBrowserSettingUpdated),
        ROUTE2("/browser/open", "/api/v1/browser/start", dealBrowserWindowOpened),
        ROUTE("/cache/clear", dealBrowserCacheCleared),
        ROUTE2("/browser/close", "/api/v1/browser/stop", dealBrowserWindowClosed),
        ROUTE("/api/port_traffic", dealPortTraffic),
    };
#undef ROUTE
#undef ROUTE2
    // The same static vector is returned on every call.
    return kRoutes;
}

const QVector<TimeoutRoute> &ReplyRoutes::timeoutTable()
{
    using C = Controller;

#define TIMEOUT(path, signal)                                                                                \
    {                                                                                                        \
        path, #signal, &C::signal                                                                            \
    }
    // Only these addresses have a timeout signal; for any other address findTimeout returns null.
    static const QVector<TimeoutRoute> kTimeouts = {
        TIMEOUT("/client/conf/check_version", updateTimeout),
        TIMEOUT("/client/conf/config", getConfigTimeout),
        TIMEOUT("/client/user/login", loginTimeout),
        TIMEOUT("/client/user/logout", loginOutTimeout),
        TIMEOUT("/client/user/balance", getUserIpNumsTimeout),
        TIMEOUT("/api/set_port_session", setPortSessionTimeout),
        TIMEOUT("/api/freed_proxy_port", freePortTimeout),
        TIMEOUT("/api/del_port_session", freeOnePortTimeout),
        TIMEOUT("/api/v2/get_line_list", getLineListTimeout),
        TIMEOUT("/api/get_area_v2", getAreaListTimeout),
        TIMEOUT("/client/conf/checkip", checkIpTimeout),
        TIMEOUT("/api/get_server_status", getServerStatusApiTimeout),
        TIMEOUT("/api/put_tl", putTodayListApiTimeout),
        TIMEOUT("/api/get_tl", getTodayListApiTimeout),
    };
#undef TIMEOUT
    return kTimeouts;
}

const ReplyRoute *ReplyRoutes::find(const QString &address)
{
    // Linear scan that returns a pointer into the static table, or null when no path or altPath
    // matches.
    for (const ReplyRoute &route : table()) {
        if (contains(address, route.path) || contains(address, route.altPath))
            return &route;
    }
    return nullptr;
}

const TimeoutRoute *ReplyRoutes::findTimeout(const QString &address)
{
    // Only the primary path is compared, because timeout routes have no alternative address.
    for (const TimeoutRoute &route : timeoutTable()) {
        if (contains(address, route.path))
            return &route;
    }
    return nullptr;
}
