// Account operations: sign-in, sign-out, registration, password reset, e-mail codes, freeze.
#include "controller/controller.h"
#include "controller/controller_log.h"

#include "model/account_reply.h"
#include "model/image_cache.h"
#include "model/json_value.h"
#include "model/user_info.h"
#include "net/request_headers.h"

#include <QDebug>
#include <QJsonObject>
#include <QRegularExpression>

using json::replyCode;
using json::replyData;
using json::replyMsg;

// Reads the session id, uid and user name from the shared UserInfo record on every call, so a
// sign-in that lands between two requests changes what the next call copies.
void Controller::fillSessionHeaders(RequestIdentity &identity) const
{
    const UserInfo *user = UserInfo::instance();
    identity.sessionId = user->getSessionId();
    identity.uid = user->getUid();
    identity.username = user->getUserName();
}

// The name typed in is stored as the e-mail, and both values go onto the user record before the
// request is sent; the answer is handled later by dealLoginInfo.
void Controller::login(QString username, QString passwd)
{
    UserInfo *user = UserInfo::instance();
    user->setEmail(username);
    user->setPassword(passwd);
    qCInfo(lcController) << "interfaceStr:" << clientBaseUrl() + QStringLiteral("/client/user/login");
    sendEndpointRequest(QStringLiteral("/client/user/login"), { username, passwd });
}

void Controller::loginOut()
{
    sendEndpointRequest(QStringLiteral("/client/user/logout"), {});
}

void Controller::registerUrl(
    QString username, QString passwd, QString confirmPw, QString code, QString inviter_code)
{
    sendEndpointRequest(
        QStringLiteral("/client/user/register"), { username, passwd, confirmPw, code, inviter_code });
}

void Controller::sendCodeUrl(QString email, QString type)
{
    sendEndpointRequest(QStringLiteral("/client/user/send_code"), { email, type });
}

void Controller::forgetPasswordUrl(QString username, QString passwd, QString confirmPw, QString code)
{
    sendEndpointRequest(QStringLiteral("/client/user/forget"), { username, passwd, confirmPw, code });
}

void Controller::setFrozenTime(QString time)
{
    sendEndpointRequest(QStringLiteral("/client/user/set_frozen"), { time });
}

// An invalid pattern returns false instead of matching. The match is not anchored, so "abc" is
// found inside "xabcx" unless the pattern itself uses ^ and $.
bool Controller::checkRegExpIsMatch(QString reg, QString msg)
{
    qCInfo(lcController) << "reg:" << reg;
    // The screens also check passwords with it: the text itself stays out of the log.
    qCInfo(lcController) << "msg:" << msg.size() << "characters";
    const QRegularExpression expression(reg);
    return expression.isValid() && expression.match(msg).hasMatch();
}

// Shared by the sign-in and registration answers. It writes the parsed reply into UserInfo and the
// controller's fields, and returns the local path that imagecache::ensureCached gives for the
// level pop-up picture, with downloadToFile as the fetcher. An empty area list leaves the current
// limit country unchanged.
QString Controller::applySignIn(const QJsonObject &data)
{
    const SignInReply reply = SignInReply::parse(data);
    reply.applyTo(*UserInfo::instance());
    if (!reply.areas.isEmpty())
        setLimitCountry(reply.areas);
    setLevelNum(reply.level);
    setTotal_money(reply.totalMoney);
    // The three pay addresses are emitted even when empty, while m_rechargeUrl and m_inviterUrl
    // keep their previous values when the reply leaves them empty.
    emit qml_setPayUrlInfo(reply.payIsp, reply.payAgent, reply.payStatic);
    if (!reply.payIsp.isEmpty())
        m_rechargeUrl = reply.payIsp;
    if (!reply.inviterUrl.isEmpty())
        m_inviterUrl = reply.inviterUrl;
    qCInfo(lcController) << "rechargeUrl:" << m_rechargeUrl;
    m_signInPopupTime = reply.popupTime;
    m_signInJumpUse = reply.jumpUse;
    return imagecache::ensureCached(iconFolder(), reply.levelPopupUrl,
        [this](const QString &address, const QString &path) { downloadToFile(address, path); });
}

void Controller::dealLoginInfo(const QJsonObject &obj)
{
    // The answer holds the session and the proxy password: only its code is logged.
    qCInfo(lcController) << "dealLoginInfo:"
                         << "code" << replyCode(obj);
    // Any non-zero code clears the login flag. The failure signal carries the server message and a
    // fixed third argument where success passes the pop-up time.
    if (replyCode(obj) != 0) {
        setIsLogin(false);
        emit loginStatus(false, replyMsg(obj), QStringLiteral("1200"));
        return;
    }
    // The reply is applied before the flag and signal below, so the pop-up time emitted on success
    // is the one just parsed, not the one from an earlier sign-in.
    const QString popupPath = applySignIn(replyData(obj));
    setIsLogin(true);
    emit loginStatus(true, popupPath, m_signInPopupTime);
    // The config is saved only on the success path, after the user record has been filled.
    saveConfigToFile();
    emit proxyClientMessage(110, true, m_signInJumpUse);
}

void Controller::dealRegister(const QJsonObject &obj)
{
    qCInfo(lcController) << "<--dealRegister-->"
                         << "code" << replyCode(obj);
    if (replyCode(obj) != 0) {
        emit qml_register_status(false, replyMsg(obj));
        return;
    }
    // A successful registration also signs the user in through the same applySignIn path. Unlike
    // dealLoginInfo, it sends no proxyClientMessage afterwards.
    const QString popupPath = applySignIn(replyData(obj));
    qCInfo(lcController) << "Get PWD:" << (UserInfo::instance()->getPwd().isEmpty() ? "none" : "received");
    setIsLogin(true);
    emit qml_register_status(true, replyMsg(obj));
    emit loginStatus(true, popupPath, m_signInPopupTime);
    saveConfigToFile();
}

void Controller::dealLoginOut(const QJsonObject &obj)
{
    const int code = replyCode(obj);
    // Codes 0 and 2 both count as a finished sign-out; any other code reports failure, always with
    // an empty message.
    emit loginOutStatus(code == 0 || code == 2, QString());
}

void Controller::dealForget(const QJsonObject &obj)
{
    emit qml_forgetPasswd_status(replyCode(obj) == 0, replyMsg(obj));
}

void Controller::dealSendCode(const QJsonObject &obj)
{
    // The first argument comes from getEmailCode(), not from the reply; only the success flag and
    // message come from the server.
    emit qml_getEmailCode(getEmailCode(), replyCode(obj) == 0, replyMsg(obj));
}

void Controller::dealSetFrozen(const QJsonObject &obj)
{
    emit qml_frozen_time(replyCode(obj) == 0, replyMsg(obj));
}
