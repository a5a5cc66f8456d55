// Placeholders for the account, configuration, update and message operations until their own files land.
#include "controller/controller.h"

#include "net/request_headers.h"

#include <QJsonObject>

// The constructor connects isHaveCrashDmpSignal to this slot; here the path is ignored.
void Controller::sendUpDmpFile(QString path)
{
    Q_UNUSED(path)
}
// Progress values are ignored, so nothing is forwarded to the screens.
void Controller::onDownloadProgress(qlonglong currentValue, qlonglong maxValue)
{
    Q_UNUSED(currentValue)
    Q_UNUSED(maxValue)
}
void Controller::onFinished() { }
// The identity is returned unchanged, with no session fields added.
void Controller::fillSessionHeaders(RequestIdentity &identity) const
{
    Q_UNUSED(identity)
}
// Each handler below passes its own name and the reply to logUnhandledReply. A reply routed here
// is recorded in the log without changing any state or emitting a signal.
void Controller::dealUpdateInfo(const QJsonObject &obj)
{
    logUnhandledReply("dealUpdateInfo", obj);
}
void Controller::dealConfig(const QJsonObject &obj)
{
    logUnhandledReply("dealConfig", obj);
}
void Controller::dealLoginInfo(const QJsonObject &obj)
{
    logUnhandledReply("dealLoginInfo", obj);
}
void Controller::dealLoginOut(const QJsonObject &obj)
{
    logUnhandledReply("dealLoginOut", obj);
}
void Controller::dealUserIpNumber(const QJsonObject &obj)
{
    logUnhandledReply("dealUserIpNumber", obj);
}
void Controller::dealCheckIp(const QJsonObject &obj)
{
    logUnhandledReply("dealCheckIp", obj);
}
void Controller::dealGetv1popup(const QJsonObject &obj)
{
    logUnhandledReply("dealGetv1popup", obj);
}
void Controller::dealGetBanner(const QJsonObject &obj)
{
    logUnhandledReply("dealGetBanner", obj);
}
void Controller::dealGetExchange(const QJsonObject &obj)
{
    logUnhandledReply("dealGetExchange", obj);
}
void Controller::dealInstallLog(const QJsonObject &obj)
{
    logUnhandledReply("dealInstallLog", obj);
}
void Controller::dealOperateLog(const QJsonObject &obj)
{
    logUnhandledReply("dealOperateLog", obj);
}
void Controller::dealsendFeedbackLog(const QJsonObject &obj)
{
    logUnhandledReply("dealsendFeedbackLog", obj);
}
void Controller::dealRegister(const QJsonObject &obj)
{
    logUnhandledReply("dealRegister", obj);
}
void Controller::dealForget(const QJsonObject &obj)
{
    logUnhandledReply("dealForget", obj);
}
void Controller::dealSendCode(const QJsonObject &obj)
{
    logUnhandledReply("dealSendCode", obj);
}
void Controller::dealSetFrozen(const QJsonObject &obj)
{
    logUnhandledReply("dealSetFrozen", obj);
}
void Controller::dealLogTiqu(const QJsonObject &obj)
{
    logUnhandledReply("dealLogTiqu", obj);
}
void Controller::dealMsgNotice(const QJsonObject &obj)
{
    logUnhandledReply("dealMsgNotice", obj);
}
void Controller::dealMsgRead(const QJsonObject &obj)
{
    logUnhandledReply("dealMsgRead", obj);
}
void Controller::dealMsgDelete(const QJsonObject &obj)
{
    logUnhandledReply("dealMsgDelete", obj);
}
