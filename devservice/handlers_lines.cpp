/*
 * Serves proxy lines and the per-account lists built from them. lineList turns request criteria
 * into a LineQuery for State::makeLines. The "today" list holds bound lines that expire a day
 * after their bind_time, and favorites store copies of known lines with a remark. Both lists live
 * on call.account and are changed in place. Handlers taking a user name reply with kWrongUser when
 * namesAccount rejects it. Lines leaving through lineList and todayList pass through scrambledIp;
 * favorites do not.
 */
#include "devservice/routes.h"
#include "devservice/state.h"
#include "devservice/util.h"

#include <QDateTime>
#include <QJsonArray>

namespace devservice {

namespace {

// Seconds in a day. An entry bound at 1000 is dropped once now reaches 87400.
constexpr qint64 kTodayLifetime = 86400;
constexpr int kMaxRemark = 200;

// Shared reply for every handler whose namesAccount check fails.
const Reply kWrongUser = fail(1, QStringLiteral("The user does not match the signed-in account"));

QString criterion(const Call &call, const char *name)
{
    const QString v = call.field(name).trimmed();
    // "all" in any case means no filter. " US " becomes "US", and "ALL" becomes empty.
    return v.compare(QLatin1String("all"), Qt::CaseInsensitive) == 0 ? QString() : v;
}

Reply lineList(Call &call, State &state)
{
    const Account &a = *call.account;
    const QString pwd = call.plainField("pwd");
    // The password may be either the account's proxy password or its login password.
    if (!namesAccount(call, "user") || (pwd != a.proxyPwd && !verifyPassword(a.password, pwd.toUtf8())))
        return fail(1, QStringLiteral("User name or password is wrong"));
    // The balance is only checked here, not reduced.
    if (a.balance <= 0)
        return fail(1, QStringLiteral("Your IP balance is used up, please recharge"));
    bool ok = false;
    LineQuery q;
    q.num = call.field("num").toInt(&ok);
    // There is no upper limit on num in this handler.
    if (!ok || q.num < 1)
        return fail(1, QStringLiteral("Invalid number of lines"));
    q.country = criterion(call, "country");
    q.state = criterion(call, "state");
    q.city = criterion(call, "city");
    q.postal = criterion(call, "postal");
    q.isp = criterion(call, "isp");
    // The IP range is passed as sent: neither trimmed nor checked for "all".
    q.startIp = call.field("start_ip");
    q.endIp = call.field("end_ip");
    QJsonArray out;
    for (const QJsonValue &line : state.makeLines(q))
        out.append(scrambledIp(line.toObject()));
    return Reply { 0, QStringLiteral("success"), out };
}

Reply areaList(Call &, State &state)
{
    return Reply { 0, QString(), state.catalogue().json() };
}

Reply countryFlags(Call &call, State &state)
{
    QJsonArray out;
    for (const CountryPlace &c : state.catalogue().countries()) {
        const QString code = c.code;
        out.append(QJsonObject { { "code", code }, { "name", c.name },
            { "img", call.base + QStringLiteral("/files/flags/%1.png").arg(code.toLower()) } });
    }
    return Reply { 0, QString(), out };
}

Reply limitCountries(Call &call, State &state)
{
    const QString areas = call.field("areas").trimmed();
    for (const QString &code : areas.split(',', Qt::SkipEmptyParts)) {
        // Each part is checked trimmed, but the stored string keeps the original spacing,
        // upper-cased. An empty value stores an empty string and clears the limit.
        if (state.countryName(code.trimmed()).isEmpty())
            return fail(1, QStringLiteral("Unknown country code: %1").arg(code.left(8)));
    }
    call.account->areas = areas.toUpper();
    return Reply { 0, QStringLiteral("Saved") };
}

Reply snExists(Call &call, State &state)
{
    const QString sn = call.field("sn");
    bool known = state.snExists(sn);
    // A serial counts as online if State knows it or any static pool line carries it.
    for (const QJsonObject &s : state.staticPool())
        known = known || s["sn"].toString() == sn;
    return known ? Reply { 0, QStringLiteral("online") } : fail(1, QStringLiteral("offline"));
}

Reply todayList(Call &call, State &)
{
    if (!namesAccount(call, "username"))
        return kWrongUser;
    auto &today = call.account->today;
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    // Expired entries are removed from the account itself, not just from this reply.
    today.erase(std::remove_if(today.begin(), today.end(),
                    [&](const QJsonObject &l) {
                        return now - l["bind_time"].toVariant().toLongLong() >= kTodayLifetime;
                    }),
        today.end());
    QJsonArray out;
    for (QJsonObject line : today) {
        // The bind_time is stored as a number but sent as a string, and every remaining entry is
        // reported online.
        line.insert("bind_time", QString::number(line["bind_time"].toVariant().toLongLong()));
        line.insert("online", QStringLiteral("1"));
        out.append(scrambledIp(line));
    }
    return Reply { 0, QString(), out };
}

Reply putToday(Call &call, State &state)
{
    if (!namesAccount(call, "username"))
        return kWrongUser;
    const QString ip = call.field("ip").trimmed();
    bool ok = false;
    const qint64 bindTime = call.field("bind_time").toLongLong(&ok);
    quint32 address = 0;
    if (!parseIpv4(ip, &address) || !ok)
        return fail(1, QStringLiteral("Invalid line"));
    // A line this service handed out keeps its details; anything else is taken as the client describes it.
    QJsonObject line = state.lineByIp(ip);
    // The stored line is reused only when its sn matches the submitted one. Otherwise the client's
    // fields build a new line, with forward copying server.
    if (line.value("sn").toString() != call.field("sn")) {
        const QString code = call.field("country").toUpper();
        line = QJsonObject { { "ip", ip }, { "code", code }, { "country", state.countryName(code) },
            { "state", call.field("state") }, { "city", call.field("city") }, { "sn", call.field("sn") },
            { "server", call.field("server") }, { "forward", call.field("server") }, { "postal", QString() },
            { "isp", QString() }, { "operator", QString() }, { "pool_tag", QString() } };
    }
    line.insert("bind_time", bindTime);
    line.insert("area", call.field("area"));
    auto &today = call.account->today;
    // Any entry with the same ip is removed before the new one goes to the front. The list
    // therefore holds one entry per ip, newest first.
    today.erase(std::remove_if(today.begin(), today.end(),
                    [&](const QJsonObject &l) { return l["ip"].toString() == ip; }),
        today.end());
    today.prepend(line);
    return Reply { 0, QStringLiteral("success") };
}

Reply deleteToday(Call &call, State &)
{
    if (!namesAccount(call, "username"))
        return kWrongUser;
    // IPs must match exactly, as they are not trimmed. Unknown ones are ignored and the reply is
    // always success.
    const QStringList ips = call.field("ip").split(',', Qt::SkipEmptyParts);
    auto &today = call.account->today;
    today.erase(std::remove_if(today.begin(), today.end(),
                    [&](const QJsonObject &l) { return ips.contains(l["ip"].toString()); }),
        today.end());
    return Reply { 0, QStringLiteral("Deleted") };
}

// Returns a pointer into a.favorites, which stays valid only until that list changes.
QJsonObject *favorite(Account &a, const QString &ip)
{
    for (QJsonObject &f : a.favorites) {
        if (f["ip"].toString() == ip)
            return &f;
    }
    return nullptr;
}

Reply collect(Call &call, State &state)
{
    if (!namesAccount(call, "username"))
        return kWrongUser;
    Account &a = *call.account;
    const QString ip = call.plainField("ip");
    // Any value other than "1" removes the favorite, and succeeds even if the ip was not there.
    if (call.field("collect") != QLatin1String("1")) {
        a.favorites.erase(std::remove_if(a.favorites.begin(), a.favorites.end(),
                              [&](const QJsonObject &f) { return f["ip"].toString() == ip; }),
            a.favorites.end());
        return Reply { 0, QStringLiteral("Removed from favorites") };
    }
    if (favorite(a, ip))
        return Reply { 0, QStringLiteral("Already in favorites") };
    QJsonObject line = state.lineByIp(ip);
    // A matching today entry overrides State's line, since it carries what the client bound. With
    // several matches, the last one wins.
    for (const QJsonObject &t : a.today) {
        if (t["ip"].toString() == ip)
            line = t;
    }
    if (line.isEmpty())
        return fail(1, QStringLiteral("Unknown IP"));
    // Favorites keep no bind time and start with an empty remark.
    line.remove("bind_time");
    line.insert("remark", QString());
    a.favorites.append(line);
    return Reply { 0, QStringLiteral("Added to favorites") };
}

Reply collectList(Call &call, State &)
{
    if (!namesAccount(call, "username"))
        return kWrongUser;
    QJsonArray out;
    for (QJsonObject f : call.account->favorites) {
        // Every favorite is reported online.
        f.insert("online", QStringLiteral("1"));
        out.append(f);
    }
    return Reply { 0, QString(), out };
}

Reply collectRemark(Call &call, State &)
{
    if (!namesAccount(call, "username"))
        return kWrongUser;
    QJsonObject *f = favorite(*call.account, call.plainField("ip"));
    if (!f)
        return fail(1, QStringLiteral("This IP is not in your favorites"));
    // Remarks longer than kMaxRemark characters are cut, not rejected.
    f->insert("remark", call.field("remark").left(kMaxRemark));
    return Reply { 0, QStringLiteral("Saved") };
}

} // namespace

std::vector<Route> lineRoutes()
{
    return {
        { "/api/v2/get_line_list", lineList, true },
        { "/api/get_area_v2", areaList, false },
        { "/api/server/get_country", countryFlags, false },
        { "/api/user_set", limitCountries, true },
        { "/api/sn_is_exist", snExists, true },
        { "/api/get_tl", todayList, true },
        { "/api/put_tl", putToday, true },
        { "/api/del_tl_ip", deleteToday, true },
        { "/api/collect", collect, true },
        { "/api/collect_list", collectList, true },
        { "/api/collect_remark", collectRemark, true },
    };
}

} // namespace devservice
