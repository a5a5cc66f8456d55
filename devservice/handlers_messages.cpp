/*
 * Serves the message and logging endpoints. Pop-ups and banners come from the seed, passed through
 * withBase on the request's base. Gift codes in the seed add to an account's balance once per
 * account. Notices are the account's own message list, marked read or removed by id. The log
 * endpoints only acknowledge, with feedback and crash rejecting empty input.
 */
#include "devservice/routes.h"
#include "devservice/state.h"
#include "devservice/util.h"

#include <QJsonArray>
#include <QSet>

namespace devservice {

namespace {

// Parts that are not integers are skipped and repeats collapse. "3, x,5,3" gives {3, 5}.
QSet<int> idList(const QString &text)
{
    QSet<int> ids;
    for (const QString &part : text.split(',', Qt::SkipEmptyParts)) {
        bool ok = false;
        const int id = part.trimmed().toInt(&ok);
        if (ok)
            ids.insert(id);
    }
    return ids;
}

Reply popup(Call &call, State &state)
{
    const QJsonObject popups = withBase(state.seed().value("popups"), call.base).toObject();
    const QString place = call.field("place");
    // The place must be a key of the seed's popups object.
    if (!popups.contains(place))
        return fail(1, QStringLiteral("No pop-up for this place"));
    return Reply { 0, QString(), popups.value(place) };
}

Reply banner(Call &call, State &state)
{
    return Reply { 0, QString(), withBase(state.seed().value("banners"), call.base) };
}

Reply exchange(Call &call, State &state)
{
    // The submitted code is trimmed and upper-cased before exact comparison with the seed's codes.
    const QString code = call.field("code").trimmed().toUpper();
    for (const QJsonValue &g : state.seed().value("gift_codes").toArray()) {
        if (g["code"].toString() != code)
            continue;
        // Checked only after a seed code matches, so an unknown code reports "Invalid" even if
        // typed before.
        if (call.account->usedGiftCodes.contains(code))
            return fail(1, QStringLiteral("This code has already been used"));
        call.account->usedGiftCodes.insert(code);
        // The balance grows by the value read as a double. The message shows the same value read
        // as an integer.
        call.account->balance += g["balance"].toDouble();
        return Reply { 0, QStringLiteral("Exchange succeeded: %1 IPs added").arg(g["balance"].toInt()),
            QJsonObject { { "balance", call.account->balance } } };
    }
    return fail(1, QStringLiteral("Invalid exchange code"));
}

Reply notices(Call &call, State &)
{
    QJsonArray out;
    for (const QJsonObject &m : call.account->messages)
        out.append(m);
    return Reply { 0, QString(), out };
}

Reply readNotice(Call &call, State &)
{
    // Ids may come in "ids", "id" or both. Joining them with a comma lets one idList parse cover
    // every case.
    const QSet<int> ids = idList(call.field("ids") + ',' + call.field("id"));
    int read = 0;
    for (QJsonObject &m : call.account->messages) {
        if (ids.contains(m["id"].toInt())) {
            m.insert("is_read", 1);
            ++read;
        }
    }
    // Fails only when no id matched; messages already read still count as matched.
    if (read == 0)
        return fail(1, QStringLiteral("Message not found"));
    return Reply { 0, QString(), QJsonObject { { "is_read", 1 } } };
}

Reply deleteNotice(Call &call, State &)
{
    const QSet<int> ids = idList(call.field("ids"));
    auto &list = call.account->messages;
    // Comparing sizes before and after the erase tells whether any id matched.
    const int before = list.size();
    list.erase(std::remove_if(list.begin(), list.end(),
                   [&](const QJsonObject &m) { return ids.contains(m["id"].toInt()); }),
        list.end());
    if (list.size() == before)
        return fail(1, QStringLiteral("Message not found"));
    return Reply { 0, QStringLiteral("Deleted") };
}

// Shared by the log routes that need no checks.
Reply accepted(Call &, State &)
{
    return Reply { 0, QString() };
}

Reply feedback(Call &call, State &)
{
    if (call.field("content").trimmed().isEmpty())
        return fail(1, QStringLiteral("Please describe the problem"));
    return Reply { 0, QStringLiteral("Thank you for your feedback") };
}

Reply crash(Call &call, State &)
{
    // Counts the raw body plus every form field, so a report in either form is accepted. The total
    // is echoed back.
    qint64 size = call.body.size();
    for (const QByteArray &v : call.fields)
        size += v.size();
    if (size == 0)
        return fail(1, QStringLiteral("Empty crash report"));
    return Reply { 0, QString(), QJsonObject { { "size", size } } };
}

} // namespace

std::vector<Route> messageRoutes()
{
    return {
        { "/client/msg/popup", popup, false },
        { "/client/msg/banner", banner, false },
        { "/client/ex/get_exchange", exchange, true },
        { "/client/msg/notice", notices, true },
        { "/client/msg/read_notice", readNotice, true },
        { "/client/msg/del_notice", deleteNotice, true },
        { "/client/log/operate", accepted, false },
        { "/client/log/install", accepted, false },
        { "/client/log/feedback", feedback, false },
        { "/client/log/tiqu", accepted, false },
        { "/client/log/crash", crash, false },
    };
}

} // namespace devservice
