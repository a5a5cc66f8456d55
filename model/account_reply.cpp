/*
 * Turns the "data" object of a sign-in answer into a SignInReply and copies its account fields
 * onto a UserInfo. parse reads top-level fields from data and account fields from its "info" and
 * "pay_url" members, and formatBalance and areasText shape two of them into display text. applyTo
 * then hands only part of the reply to the user record.
 */
#include "model/account_reply.h"

#include "model/json_value.h"
#include "model/user_info.h"

#include <QJsonArray>
#include <QRegularExpression>
#include <QStringList>

QString formatBalance(const QJsonValue &balance)
{
    // Removes the run of zeros at the end, together with a point just before it. "2.500" loses
    // "00" to give "2.5", and "7.000" loses ".000" to give "7". The expression is static, so it is
    // built once.
    static const QRegularExpression trailingZeros(QStringLiteral("(\\.){0,1}0+$"));
    // The fixed three-decimal form rounds first, so 1.2346 becomes "1.235" before any zeros are
    // stripped.
    QString text = QString::number(json::toDouble(balance), 'f', 3);
    text.remove(trailingZeros);
    // A tiny negative balance prints as "-0.000"; it is shown as zero.
    if (text == QLatin1String("-0"))
        return QStringLiteral("0");
    return text;
}

// An array of codes becomes one comma-joined text, so ["US","GB"] gives "US,GB". Any other value
// is turned to text as it stands.
static QString areasText(const QJsonValue &areas)
{
    if (!areas.isArray())
        return json::toText(areas);
    QStringList codes;
    for (const QJsonValue &code : areas.toArray())
        codes << json::toText(code);
    return codes.join(QLatin1Char(','));
}

SignInReply SignInReply::parse(const QJsonObject &data)
{
    const QJsonObject info = data.value(QLatin1String("info")).toObject();
    const QJsonObject pay = data.value(QLatin1String("pay_url")).toObject();
    SignInReply reply;
    reply.sessionId = json::text(data, "session_id");
    reply.areas = areasText(info.value(QLatin1String("areas")));
    reply.userName = json::text(info, "username");
    reply.email = json::text(info, "email");
    reply.pwd = json::text(info, "pwd");
    reply.ipNums = formatBalance(info.value(QLatin1String("balance")));
    reply.uid = json::integer(info, "uid");
    reply.level = json::integer(info, "level");
    reply.totalMoney = json::integer(info, "total_money");
    reply.payIsp = json::text(pay, "isp");
    reply.payAgent = json::text(pay, "agent");
    reply.payStatic = json::text(pay, "static");
    reply.inviterUrl = json::text(data, "inviter_url");
    reply.levelPopupUrl = json::text(data, "level_popup");
    const QJsonValue cycle = info.value(QLatin1String("right_popup_cycle"));
    // A missing or null cycle gives "10".
    reply.popupTime = QString::number(cycle.isUndefined() || cycle.isNull() ? 10 : json::toInt(cycle, 10));
    reply.jumpUse = json::text(data, "jump_use");
    return reply;
}

// Only the session, name, email, pwd, balance text and uid reach the user. Level, pay links,
// pop-up fields and areas stay in the reply.
void SignInReply::applyTo(UserInfo &user) const
{
    user.setSessionId(sessionId);
    user.setUserName(userName);
    user.setEmail(email);
    user.setPwd(pwd);
    user.setIpNums(ipNums);
    user.setUid(uid);
}
