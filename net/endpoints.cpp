/*
 * Static catalogue of service paths, each with its base URL and a compact field spec; find() looks
 * a path up by a linear scan and fields() turns the spec into ordered EndpointField entries,
 * stripping the "(s)" marker. When two rows share a path, the first one wins.
 */
#include "net/endpoints.h"

namespace endpoints {

namespace {
using B = ServiceBase;

// Three kinds of spec: "" is a request with no fields (the empty form), nullptr means the caller
// composes the body, and a space-separated list names the fields in sending order.
const QVector<Endpoint> kEndpoints = {
    { "/client/user/login", B::Client, "email(s) password" },
    { "/client/user/logout", B::Client, "" },
    { "/client/user/register", B::Client, "email(s) password re_password code inviter_code" },
    { "/client/user/send_code", B::Client, "email(s) type" },
    { "/client/user/forget", B::Client, "email(s) password re_password code" },
    { "/client/user/set_frozen", B::Client, "hour" },
    { "/client/conf/config", B::Client, "" },
    { "/client/user/balance", B::Client, "" },
    { "/client/conf/checkip", B::Client, "" },
    { "/client/conf/check_version", B::Client, "version type" },
    { "/client/msg/popup", B::Client, "place" },
    { "/client/msg/banner", B::Client, "" },
    { "/client/ex/get_exchange", B::Client, "code" },
    { "/client/msg/notice", B::Client, "" },
    // "ids" for several messages, "id" for one: the sender names the field.
    { "/client/msg/read_notice", B::Client, nullptr },
    { "/client/msg/del_notice", B::Client, "ids" },
    { "/client/log/operate", B::Client, "operate param" },
    { "/client/log/install", B::Client, "operate" },
    { "/client/log/feedback", B::Client, "cate content email" },
    { "/client/log/tiqu", B::Client, "tq_type use_type" },
    { "/client/log/crash", B::Client, nullptr },
    { "/client/conf/support_la", B::Client, "" },
    { "/client/user/static_info", B::Client, "" },
    { "/client/user/static_balance", B::Client, "session-id uid username" },
    { "/client/user/set_static", B::Client, "user_static_id" },
    { "/api/v2/get_line_list", B::Api, nullptr },
    { "/api/get_area_v2", B::Api, "" },
    { "/api/server/get_country", B::Api, "limit" },
    { "/api/user_set", B::Api, "areas" },
    { "/api/sn_is_exist", B::Api, "sn forward_ip user_name session_id" },
    { "/api/get_tl", B::Api, "username(s)" },
    { "/api/put_tl", B::Api, "username(s) bind_time sn server ip country state city area" },
    { "/api/del_tl_ip", B::Api, "ip username(s)" },
    { "/api/collect", B::Api, "username(s) ip(s) collect" },
    { "/api/collect_list", B::Api, "username(s)" },
    { "/api/collect_remark", B::Api, "username(s) ip(s) remark" },
    { "/api/v2/static_list", B::Api, "user(s) code country" },
    { "/api/put_static", B::Api, "user(s) ip code use_type" },
    { "/api/static_used", B::Api, "user(s)" },
    { "/api/country_list", B::Api, "" },
    { "/api/del_static_used", B::Api, "id user(s)" },
    { "/api/static_renew", B::Api, "static_id user(s) id" },
    { "/api/get_server_status", B::Local, "" },
    { "/api_domain", B::Local, "domain" },
    { "/restart", B::Local, "user pwd session" },
    { "/stop", B::Local, "" },
    { "/api/set_port_session", B::Local,
        "user_session(s) area session_id port open_port(s) sn server ip forward sync operator pool_tag" },
    { "/api/freed_proxy_port", B::Local, "" },
    { "/api/del_port_session", B::Local, "port" },
    { "/api/set_static_port", B::Local, "user_session(s) area session_id port ip forward sync" },
    { "/api/port_traffic", B::Local, "" },
};
} // namespace

// A reference to the single namespace-scope table, valid for the whole program.
const QVector<Endpoint> &all()
{
    return kEndpoints;
}

// Exact, case-sensitive match of the whole path: "/client/user/login?x=1" or "/Client/user/login"
// gives nullptr.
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
    // A nullptr spec yields the same empty list as ""; only endpoint.fields itself tells the two
    // apart.
    if (!endpoint.fields)
        return result;
    // SkipEmptyParts keeps "" and doubled spaces from producing empty names.
    const QStringList names
        = QString::fromLatin1(endpoint.fields).split(QLatin1Char(' '), Qt::SkipEmptyParts);
    // Taken by value so chop() can edit it: "email(s) password" gives {email, true} then
    // {password, false}.
    for (QString name : names) {
        const bool scrambled = name.endsWith(QLatin1String("(s)"));
        if (scrambled)
            name.chop(3);
        result.append({ name, scrambled });
    }
    return result;
}

} // namespace endpoints
