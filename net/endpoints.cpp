#include "net/endpoints.h"

namespace endpoints {

namespace {
using B = ServiceBase;

const QVector<Endpoint> kEndpoints = {
    { "/client/user/login", B::Client, "email(s) password", "login", "loginTimeout" },
    { "/client/user/logout", B::Client, "", "loginOut", "loginOutTimeout" },
    { "/client/user/register", B::Client, "email(s) password re_password code inviter_code", "registerUrl",
        nullptr },
    { "/client/user/send_code", B::Client, "email(s) type", "sendCodeUrl", nullptr },
    { "/client/user/forget", B::Client, "email(s) password re_password code", "forgetPasswordUrl", nullptr },
    { "/client/user/set_frozen", B::Client, "hour", "setFrozenTime", nullptr },
    { "/client/conf/config", B::Client, "", "getConfig", "getConfigTimeout" },
    { "/client/user/balance", B::Client, "", "getUesrIpNumber", "getUserIpNumsTimeout" },
    { "/client/conf/checkip", B::Client, "", "checkIp", "checkIpTimeout" },
    { "/client/conf/check_version", B::Client, "version type", "checkUpdate", "updateTimeout" },
    { "/client/msg/popup", B::Client, "place", "get_v1_popup", nullptr },
    { "/client/msg/banner", B::Client, "", "getBanner", nullptr },
    { "/client/ex/get_exchange", B::Client, "code", "getCdkExchange", nullptr },
    { "/client/msg/notice", B::Client, "", "getMsgNoticeList", nullptr },
    // "ids" for several messages, "id" for one: the sender names the field.
    { "/client/msg/read_notice", B::Client, nullptr, "msgRead", nullptr },
    { "/client/msg/del_notice", B::Client, "ids", "msgDelete", nullptr },
    { "/client/log/operate", B::Client, "operate param", "sendOperateLog", nullptr },
    { "/client/log/install", B::Client, "operate", "sendInstallLog", nullptr },
    { "/client/log/feedback", B::Client, "cate content email", "sendFeedbackLog", nullptr },
    { "/client/log/tiqu", B::Client, "tq_type use_type", "sendLogTiqu", nullptr },
    { "/client/log/crash", B::Client, nullptr, "sendUpDmpFile", nullptr },
    { "/client/conf/support_la", B::Client, "", "searchLanguageList", nullptr },
    { "/client/user/static_info", B::Client, "", "getStaticLineInfo", nullptr },
    { "/client/user/static_balance", B::Client, "session-id uid username", "getStaticBalance", nullptr },
    { "/client/user/set_static", B::Client, "user_static_id", "set_Static_Used", nullptr },
    { "/api/v2/get_line_list", B::Api, nullptr, "getLineList", "getLineListTimeout" },
    { "/api/get_area_v2", B::Api, "", nullptr, "getAreaListTimeout" },
    { "/api/server/get_country", B::Api, "limit", "getCountryFlag", nullptr },
    { "/api/user_set", B::Api, "areas", "putLimitCountry", nullptr },
    { "/api/sn_is_exist", B::Api, "sn forward_ip user_name session_id", "checkSnIsExist", nullptr },
    { "/api/get_tl", B::Api, "username(s)", "getTodayList", "getTodayListApiTimeout" },
    { "/api/put_tl", B::Api, "username(s) bind_time sn server ip country state city area", "putTodayList",
        "putTodayListApiTimeout" },
    { "/api/del_tl_ip", B::Api, "ip username(s)", "batchDeleteTodayList", nullptr },
    { "/api/collect", B::Api, "username(s) ip(s) collect", "setCollectIp", nullptr },
    { "/api/collect_list", B::Api, "username(s)", "getCollectList", nullptr },
    { "/api/collect_remark", B::Api, "username(s) ip(s) remark", "setFavoritesRemark", nullptr },
    { "/api/v2/static_list", B::Api, "user(s) code country", "getStaticLineList", nullptr },
    { "/api/put_static", B::Api, "user(s) ip code use_type", "putStaticLineList", nullptr },
    { "/api/static_used", B::Api, "user(s)", "putStaticUsed", nullptr },
    { "/api/country_list", B::Api, "", "getAllCountryList", nullptr },
    { "/api/del_static_used", B::Api, "id user(s)", "delStaticLine", nullptr },
    { "/api/static_renew", B::Api, "static_id user(s) id", "get_LongIp_renew", nullptr },
    { "/api/get_server_status", B::Local, "", "getServerStatus", "getServerStatusApiTimeout" },
    { "/api_domain", B::Local, "domain", "setS5domain", nullptr },
    { "/restart", B::Local, "user pwd session", "resetProxy", nullptr },
    { "/stop", B::Local, "", "endProxy", nullptr },
    { "/api/set_port_session", B::Local,
        "user_session(s) area session_id port open_port(s) sn server ip forward sync operator pool_tag",
        "setPortSession", "setPortSessionTimeout" },
    { "/api/freed_proxy_port", B::Local, "", "freeProxyPort", "freePortTimeout" },
    { "/api/del_port_session", B::Local, "port", "freeOneProxyPort", "freeOnePortTimeout" },
    { "/api/set_static_port", B::Local, "user_session(s) area session_id port ip forward sync",
        "setStaticPort", nullptr },
};
} // namespace

const QVector<Endpoint> &all()
{
    return kEndpoints;
}

const Endpoint *find(const QString &path)
{
    for (const Endpoint &endpoint : kEndpoints) {
        if (path == QLatin1String(endpoint.path))
            return &endpoint;
    }
    return nullptr;
}

QVector<EndpointField> fields(const Endpoint &endpoint)
{
    QVector<EndpointField> result;
    if (!endpoint.fields)
        return result;
    const QStringList names
        = QString::fromLatin1(endpoint.fields).split(QLatin1Char(' '), Qt::SkipEmptyParts);
    for (QString name : names) {
        const bool scrambled = name.endsWith(QLatin1String("(s)"));
        if (scrambled)
            name.chop(3);
        result.append({ name, scrambled });
    }
    return result;
}

} // namespace endpoints
