/*
 * Serves the static-IP part of the API: an account's quota and packages, a shared pool of lines,
 * and the lines the account has taken from it. putStatic moves a line from state.staticPool() into
 * the account's staticUsed, stamping an id and an expiry and spending one unit through spendQuota.
 * deleteStatic strips those stamps and puts the line back at the pool's end. renew and staticUsed
 * keep working on the stored entry in place.
 */
#include "devservice/routes.h"
#include "devservice/state.h"
#include "devservice/util.h"

#include <QDateTime>
#include <QJsonArray>

namespace devservice {

namespace {

// Lease length in seconds, 30 × 86400 = 2592000, added to now or to the current expiry.
constexpr qint64 kStaticPeriod = 30 * 86400;

const Reply kWrongUser = fail(1, QStringLiteral("The user does not match the signed-in account"));

// Takes one IP from the quota of the package kind ("us" or "all") and from its first package with some left.
bool spendQuota(Account &a, const QString &kind)
{
    // The counter lives under the kind plus "_ip", so "us" reads "us_ip"; a missing key reads as 0
    // and refuses.
    const QString key = kind + QStringLiteral("_ip");
    const int left = a.staticQuota.value(key).toInt();
    if (left <= 0)
        return false;
    // The counter alone decides success: it drops even when no package still has balance, and then
    // no package changes.
    a.staticQuota.insert(key, left - 1);
    // value() hands back a copy, so the edited array has to be written back into staticPackages
    // below, or the balance would never change.
    QJsonArray packages = a.staticPackages.value(kind).toArray();
    for (int i = 0; i < packages.size(); ++i) {
        QJsonObject p = packages.at(i).toObject();
        if (p["balance"].toInt() > 0) {
            p.insert("balance", p["balance"].toInt() - 1);
            packages.replace(i, p);
            break;
        }
    }
    a.staticPackages.insert(kind, packages);
    return true;
}

// Points into staticUsed at the first entry with this id, or is null; the pointer is only good
// until staticUsed is next resized.
QJsonObject *usedLine(Account &a, int id)
{
    for (QJsonObject &l : a.staticUsed) {
        if (l["id"].toInt() == id)
            return &l;
    }
    return nullptr;
}

// The quota object with both package arrays added under "all" and "us", so one reply shows
// counters and balances together.
Reply staticInfo(Call &call, State &)
{
    QJsonObject data = call.account->staticQuota;
    data.insert("all", call.account->staticPackages.value("all"));
    data.insert("us", call.account->staticPackages.value("us"));
    return Reply { 0, QString(), data };
}

Reply staticBalance(Call &call, State &)
{
    return Reply { 0, QString(), call.account->staticPackages };
}

Reply setStatic(Call &call, State &)
{
    QJsonObject *line = usedLine(*call.account, call.field("user_static_id").toInt());
    if (!line)
        return fail(1, QStringLiteral("Static line not found"));
    line->insert("is_used", 1);
    return Reply { 0, QString() };
}

Reply staticList(Call &call, State &state)
{
    if (!namesAccount(call, "user"))
        return kWrongUser;
    // An empty country or "ALL" keeps every country; otherwise only lines whose code equals the
    // trimmed, upper-cased value are kept, so " de " keeps "DE". A code of "us" in any case also
    // limits the list to "US" lines.
    const QString country = call.field("country").trimmed().toUpper();
    const bool usOnly = call.field("code").compare(QLatin1String("us"), Qt::CaseInsensitive) == 0;
    QJsonArray out;
    for (const QJsonObject &line : state.staticPool()) {
        const QString code = line["code"].toString();
        if ((!country.isEmpty() && country != QLatin1String("ALL") && code != country)
            || (usOnly && code != "US"))
            continue;
        out.append(scrambledIp(line));
    }
    return Reply { 0, QStringLiteral("success"), out };
}

Reply putStatic(Call &call, State &state)
{
    if (!namesAccount(call, "user"))
        return kWrongUser;
    auto &pool = state.staticPool();
    const QString ip = call.field("ip").trimmed();
    auto it = std::find_if(
        pool.begin(), pool.end(), [&](const QJsonObject &l) { return l["ip"].toString() == ip; });
    if (it == pool.end())
        return fail(1, QStringLiteral("This line is no longer available"));
    const QString kind
        = call.field("code").compare(QLatin1String("us"), Qt::CaseInsensitive) == 0 ? "us" : "all";
    // Quota is spent before anything else changes, so a refused purchase leaves pool and account
    // as they were.
    if (!spendQuota(*call.account, kind))
        return fail(1, QStringLiteral("Insufficient static IP balance"));
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    // The bought line is the pool entry plus the fields below: its "sn" becomes "static_id", and
    // "expired" holds epoch seconds beside the formatted expire_time.
    QJsonObject used = *it;
    used.insert("id", state.nextStaticId());
    used.insert("static_id", used["sn"]);
    used.insert("create_time", formatTime(now));
    used.insert("expired", now + kStaticPeriod);
    used.insert("expire_time", formatTime(now + kStaticPeriod));
    used.insert("is_expire", 0);
    used.insert("is_used", 0);
    call.account->staticUsed.append(used);
    pool.erase(it);
    return Reply { 0, QStringLiteral("success") };
}

Reply staticUsed(Call &call, State &)
{
    if (!namesAccount(call, "user"))
        return kWrongUser;
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    QJsonArray out;
    for (QJsonObject &l : call.account->staticUsed) {
        // is_expire is recomputed and stored on each listing: with expired 1000 and now 1001 it
        // reads 1; at exactly 1000 it still reads 0.
        l.insert("is_expire", now > l["expired"].toVariant().toLongLong() ? 1 : 0);
        out.append(l);
    }
    return Reply { 0, QStringLiteral("success"), out };
}

Reply countryList(Call &, State &state)
{
    QJsonArray out;
    QSet<QString> seen;
    for (const QJsonObject &l : state.staticPool()) {
        const QString code = l["code"].toString();
        if (!seen.contains(code)) {
            seen.insert(code);
            out.append(QJsonObject { { "country", code } });
        }
    }
    return Reply { 0, QString(), out };
}

Reply deleteStatic(Call &call, State &state)
{
    if (!namesAccount(call, "user"))
        return kWrongUser;
    auto &used = call.account->staticUsed;
    const int id = call.field("id").toInt();
    auto it
        = std::find_if(used.begin(), used.end(), [&](const QJsonObject &l) { return l["id"].toInt() == id; });
    if (it == used.end())
        return fail(1, QStringLiteral("Static line not found"));
    QJsonObject line = *it;
    // These are exactly the keys putStatic added, so the line goes back to the pool as it was
    // taken, at the pool's end.
    for (const char *key :
        { "id", "static_id", "create_time", "expired", "expire_time", "is_expire", "is_used" })
        line.remove(QLatin1String(key));
    state.staticPool().append(line);
    used.erase(it);
    return Reply { 0, QStringLiteral("Released") };
}

Reply renew(Call &call, State &)
{
    if (!namesAccount(call, "user"))
        return kWrongUser;
    QJsonObject *line = usedLine(*call.account, call.field("id").toInt());
    if (!line)
        return fail(1, QStringLiteral("Static line not found"));
    // Renewal draws from the "all" quota whatever kind the line was bought with, and refuses with
    // code -1 rather than 1.
    if (!spendQuota(*call.account, QStringLiteral("all")))
        return fail(-1, QStringLiteral("Insufficient static IP balance"));
    // Extension starts at the later of now and the current expiry: a line with 100 seconds left
    // ends at now + 100 + 2592000, and one already expired restarts from now.
    const qint64 from
        = qMax(QDateTime::currentSecsSinceEpoch(), line->value("expired").toVariant().toLongLong());
    line->insert("expired", from + kStaticPeriod);
    line->insert("expire_time", formatTime(from + kStaticPeriod));
    line->insert("is_expire", 0);
    return Reply { 0, QStringLiteral("Renewed for 30 days") };
}

} // namespace

std::vector<Route> staticRoutes()
{
    // Only country_list is marked false, and its handler is the only one here that never reads
    // call.account.
    return {
        { "/client/user/static_info", staticInfo, true },
        { "/client/user/static_balance", staticBalance, true },
        { "/client/user/set_static", setStatic, true },
        { "/api/v2/static_list", staticList, true },
        { "/api/put_static", putStatic, true },
        { "/api/static_used", staticUsed, true },
        { "/api/country_list", countryList, false },
        { "/api/del_static_used", deleteStatic, true },
        { "/api/static_renew", renew, true },
    };
}

} // namespace devservice
