/*
 * Handles the account endpoints: sign-in, sign-out, registration, sending verification codes,
 * password reset and setting frozen hours. Registration and reset both need a code issued by
 * send_code. newPasswordProblem checks that code, and it is dropped once used, so each code works
 * for a single change. Sign-in and registration open a session through State and return the same
 * payload from signInData. In accountRoutes the third field is true only for set_frozen, the one
 * handler here that dereferences call.account.
 */
#include "devservice/routes.h"
#include "devservice/state.h"
#include "devservice/util.h"

#include <QJsonArray>
#include <QRegularExpression>

#include <cstdio>

namespace devservice {

namespace {

// The error text in newPasswordProblem repeats these bounds literally, so the two must change
// together.
constexpr int kMinPassword = 6;
constexpr int kMaxPassword = 64;

bool validEmail(const QString &email)
{
    static const QRegularExpression re(QStringLiteral("^[^@\\s]{1,64}@[^@\\s]{1,190}\\.[^@\\s]{2,24}$"));
    return re.match(email).hasMatch();
}

// What is wrong with a new password and the verification code that authorises it; empty when both are fine.
QString newPasswordProblem(const Call &call, State &state, const QString &email)
{
    const QString password = call.field("password");
    if (password.size() < kMinPassword || password.size() > kMaxPassword)
        return QStringLiteral("The password must have 6 to 64 characters");
    if (password != call.field("re_password"))
        return QStringLiteral("The two passwords do not match");
    // The isEmpty check matters: without an issued code, an empty submitted code would otherwise
    // compare equal and pass.
    if (state.codeFor(email).isEmpty() || state.codeFor(email) != call.field("code").trimmed())
        return QStringLiteral("The verification code is wrong or has expired");
    return {};
}

QJsonObject signInData(const Call &call, State &state, const Account &a, const QString &token)
{
    // The username and email fields both carry the account e-mail.
    const QJsonObject info { { "username", a.email }, { "email", a.email }, { "pwd", a.proxyPwd },
        { "balance", a.balance }, { "uid", a.uid }, { "level", a.level }, { "total_money", a.totalMoney },
        { "areas", a.areas }, { "right_popup_cycle", a.rightPopupCycle } };
    const QJsonObject seed = withBase(state.seed(), call.base).toObject();
    return QJsonObject { { "session_id", token }, { "info", info }, { "pay_url", seed["pay_url"] },
        { "inviter_url", seed["inviter_url"] },
        { "level_popup", a.level > 0 ? seed["level_popup"].toString() : QString() },
        { "jump_use", seed["jump_use"] } };
}

Reply login(Call &call, State &state)
{
    const QString email = call.plainField("email");
    if (email.isEmpty())
        return fail(1, QStringLiteral("Please enter your e-mail address"));
    Account *a = state.account(email);
    // Unknown e-mail and wrong password give the same message.
    if (!a || !verifyPassword(a->password, call.fields.value("password")))
        return fail(1, QStringLiteral("Incorrect e-mail or password"));
    return Reply { 0, QStringLiteral("Signed in"), signInData(call, state, *a, state.openSession(*a)) };
}

Reply logout(Call &call, State &state)
{
    // Replies with success whatever closeSession finds, including a missing session-id header.
    state.closeSession(call.headers.value("session-id"));
    return Reply { 0, QStringLiteral("Signed out") };
}

Reply registerAccount(Call &call, State &state)
{
    const QString email = call.plainField("email").trimmed();
    if (!validEmail(email))
        return fail(1, QStringLiteral("Please enter a valid e-mail address"));
    if (state.account(email))
        return fail(1, QStringLiteral("This e-mail is already registered"));
    const QString problem = newPasswordProblem(call, state, email);
    if (!problem.isEmpty())
        return fail(1, problem);
    // The code is dropped before the account is created, so it cannot authorise a second
    // registration or reset.
    state.dropCode(email);
    Account *a = state.createAccount(email, call.fields.value("password"));
    return Reply { 0, QStringLiteral("Registration succeeded"),
        signInData(call, state, *a, state.openSession(*a)) };
}

Reply sendCode(Call &call, State &state)
{
    const QString email = call.plainField("email").trimmed();
    if (!validEmail(email))
        return fail(1, QStringLiteral("Please enter a valid e-mail address"));
    const bool known = state.account(email) != nullptr;
    // Type "register" needs an unknown e-mail. Any other type, including none, needs a registered
    // one.
    if (call.field("type") == QLatin1String("register") && known)
        return fail(1, QStringLiteral("This e-mail is already registered"));
    if (call.field("type") != QLatin1String("register") && !known)
        return fail(1, QStringLiteral("This e-mail is not registered"));
    const QString code = state.issueCode(email);
    // This service is its own mail server: the code goes to the console for whoever runs it.
    std::fprintf(stderr, "verification code for %s: %s\n", qPrintable(email), qPrintable(code));
    return Reply { 0, QStringLiteral("The verification code has been sent") };
}

Reply forget(Call &call, State &state)
{
    const QString email = call.plainField("email").trimmed();
    Account *a = state.account(email);
    if (!a)
        return fail(1, QStringLiteral("This e-mail is not registered"));
    const QString problem = newPasswordProblem(call, state, email);
    if (!problem.isEmpty())
        return fail(1, problem);
    state.dropCode(email);
    // Stores a hash, never the submitted password.
    a->password = hashPassword(call.fields.value("password"));
    return Reply { 0, QStringLiteral("The password has been changed") };
}

Reply setFrozen(Call &call, State &)
{
    bool ok = false;
    const int hours = call.field("hour").toInt(&ok);
    // Accepts 0 to 720 hours inclusive (at most 30 days). Non-numeric input fails the toInt check.
    if (!ok || hours < 0 || hours > 720)
        return fail(1, QStringLiteral("Please choose between 0 and 720 hours"));
    call.account->frozenHours = hours;
    return Reply { 0, QStringLiteral("Saved") };
}

} // namespace

std::vector<Route> accountRoutes()
{
    return {
        { "/client/user/login", login, false },
        { "/client/user/logout", logout, false },
        { "/client/user/register", registerAccount, false },
        { "/client/user/send_code", sendCode, false },
        { "/client/user/forget", forget, false },
        { "/client/user/set_frozen", setFrozen, true },
    };
}

} // namespace devservice
