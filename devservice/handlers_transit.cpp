#include "devservice/routes.h"

#include <QJsonObject>

namespace devservice {

namespace {

// Stand-ins for the local transit service's control paths, so the client's reply handling of them can be
// exercised against this service too; two of them answer scrambled, as the transit service does.
Reply ok(Call &, State &)
{
    return Reply { 0, QStringLiteral("success"), QJsonObject() };
}

Reply okScrambled(Call &call, State &)
{
    if (call.field("port").isEmpty())
        return Reply { 1, QStringLiteral("Missing port"), QJsonValue::Undefined, true };
    return Reply { 0, QStringLiteral("success"), QJsonObject(), true };
}

} // namespace

std::vector<Route> transitRoutes()
{
    return {
        { "/api/set_port_session", okScrambled, false },
        { "/api/set_static_port", okScrambled, false },
        { "/api/get_server_status", ok, false },
        { "/api/freed_proxy_port", ok, false },
        { "/api/del_port_session", ok, false },
        { "/api_domain", ok, false },
    };
}

} // namespace devservice
