// Pop-ups, banners, gift codes, the message centre, service logs and the crash upload.
#include "controller/controller.h"
#include "controller/controller_log.h"

#include "model/json_value.h"
#include "model/message_book.h"
#include "model/msg_center_info.h"
#include "net/blocking_request.h"

#include <QDebug>
#include <QFile>
#include <QHttpMultiPart>
#include <QJsonArray>
#include <QJsonObject>

using json::replyCode;
using json::replyData;
using json::replyMsg;

// The place is stored before the request because dealGetv1popup receives only the reply and plans
// the pop-up for whatever place was set last.
void Controller::get_v1_popup(QString place)
{
    m_popupPlace = place;
    sendEndpointRequest(QStringLiteral("/client/msg/popup"), { place });
}

void Controller::dealGetv1popup(const QJsonObject &obj)
{
    qCInfo(lcController) << "dealGetv1popup-->:"
                         << "code" << replyCode(obj);
    if (replyCode(obj) != 0)
        return;
    if (m_popupPlace == QLatin1String("lower_right"))
        qCInfo(lcController) << "popup_type:" << m_popupPlace;
    // planPopup is given a download callback, so each image it needs is fetched through
    // downloadToFile into the icon folder. That download is a blocking request bounded by the
    // request time-out, so this handler waits for it.
    const PopupShow show = planPopup(m_popupPlace, replyData(obj), iconFolder(),
        [this](const QString &address, const QString &path) { downloadToFile(address, path); });
    // Only a main-screen pop-up keeps its jump address in m_popupJumpUrl. A lower-right pop-up
    // passes its address straight to its signal, and any other kind shows nothing.
    if (show.kind == PopupShow::MainScreen) {
        m_popupJumpUrl = show.jumpUrl;
        emit set_vip_user_popup(show.img, show.left, m_popupJumpUrl);
    } else if (show.kind == PopupShow::LowerRight) {
        emit set_user_right_popup(show.img, show.left, show.jumpUrl);
    }
}

void Controller::getBanner()
{
    sendEndpointRequest(QStringLiteral("/client/msg/banner"), {});
}

void Controller::dealGetBanner(const QJsonObject &obj)
{
    qCInfo(lcController) << "dealGetBanner-->:"
                         << "code" << replyCode(obj);
    if (replyCode(obj) != 0)
        return;
    // The banner entries reach the interface unchanged. A missing or non-array data value gives an
    // empty list, which the signal reports as false with a count of 0.
    m_bannerList = obj.value(QLatin1String("data")).toArray().toVariantList();
    emit qmlSign_bool_initActivityList(!m_bannerList.isEmpty(), int(m_bannerList.size()));
}

void Controller::getCdkExchange(QString CdkNum)
{
    qCInfo(lcController) << "<--getCdkExchange-->";
    sendEndpointRequest(QStringLiteral("/client/ex/get_exchange"), { CdkNum });
}

void Controller::dealGetExchange(const QJsonObject &obj)
{
    qCInfo(lcController) << "dealGetExchange-->:"
                         << "code" << replyCode(obj);
    // Unlike most handlers here, this one forwards both success and failure to the interface,
    // along with the service's message.
    emit proxyClientMessage(14, replyCode(obj) == 0, replyMsg(obj));
}

void Controller::getMsgNoticeList()
{
    sendEndpointRequest(QStringLiteral("/client/msg/notice"), {});
}

void Controller::dealMsgNotice(const QJsonObject &obj)
{
    if (replyCode(obj) != 0)
        return;
    const QVector<MessageRecord> messages = parseMessages(obj.value(QLatin1String("data")).toArray());
    // The list is rebuilt from scratch on each successful answer. It is emptied before the new
    // items are appended, so no entries from the previous answer remain.
    clearObjectList(m_msgCenterList);
    bool unread = false;
    for (const MessageRecord &message : messages) {
        auto *item = new MsgCenterInfo(this);
        item->setQId(message.id);
        item->setQUsed(message.read);
        item->setQTitleOne(message.title);
        item->setQTitleTwo(message.brief);
        item->setQShowTime(message.createTime);
        item->setQShowInfo(message.content);
        m_msgCenterList.append(item);
        // unread becomes true at the first message whose read flag is false, and it stays true
        // after that. The unread signal below fires only in that case.
        unread = unread || !message.read;
    }
    // The book keeps the received messages. msgRead, readAllMsg and the deletion selection later
    // read ids from it.
    m_messageBook.noteReceived(messages);
    if (unread)
        emit proxyClientMessage(102, true, QString());
}

void Controller::msgRead(QString ws_id)
{
    qCInfo(lcController) << "ws_id:" << ws_id;
    // The book decides the form field name and value, and which ids are reported as read. Those
    // ids reach the interface before the request leaves, not after the service confirms.
    const MessageBook::ReadRequest request = m_messageBook.readRequest(ws_id);
    for (const QString &id : request.reported)
        emit qml_read_all_msg(id);
    // This body is built by hand instead of through sendEndpointRequest, because the field name
    // comes from the book rather than from a fixed endpoint description.
    auto *body = new QHttpMultiPart(QHttpMultiPart::FormDataType);
    addFormField(body, request.field, request.value);
    sendRequest(clientBaseUrl() + QStringLiteral("/client/msg/read_notice"), body);
}

void Controller::dealMsgRead(const QJsonObject &obj)
{
    if (replyCode(obj) != 0)
        return;
    const QJsonObject data = replyData(obj);
    qCInfo(lcController) << "Msg Object: " << data;
    // Any non-zero is_read counts as read. A missing value goes through json::integer and is then
    // compared with 0.
    emit qml_message(json::integer(data, "is_read") != 0);
}

void Controller::msgDelete(QString ids)
{
    qCInfo(lcController) << "Message Delete Ids :" << ids;
    sendEndpointRequest(QStringLiteral("/client/msg/del_notice"), { ids });
}

void Controller::dealMsgDelete(const QJsonObject &obj)
{
    qCInfo(lcController) << "Msg Delte";
    if (replyCode(obj) != 0)
        return;
    qCInfo(lcController) << "Before Delete List:" << m_msgCenterList.size();
    // The loop walks backwards so that removeAt does not shift the items still to be visited.
    for (int i = m_msgCenterList.size() - 1; i >= 0; --i) {
        auto *item = static_cast<MsgCenterInfo *>(m_msgCenterList.at(i));
        if (m_messageBook.isSelected(item->qId())) {
            m_msgCenterList.removeAt(i);
            // deleteLater delays the actual deletion until control returns to the event loop.
            item->deleteLater(); // a screen may still hold it until its next refresh
        }
    }
    // The selection is cleared only on success. After a failed delete, the ids stay selected for
    // another attempt.
    m_messageBook.clearSelection();
    emit qml_delete_success();
}

void Controller::addMsgDeleteIds(QString id)
{
    m_messageBook.select(id);
    // The count is emitted on add and on clear only. removeMsgDeleteId changes the selection
    // without telling the interface.
    emit qml_msgDeleteIds(m_messageBook.selectionSize());
}

void Controller::removeMsgDeleteId(QString id)
{
    m_messageBook.deselect(id);
}

QString Controller::getMsgDeleteIds()
{
    return m_messageBook.selectionText();
}

void Controller::clearMsgDeleteIds()
{
    m_messageBook.clearSelection();
    emit qml_msgDeleteIds(0);
}

bool Controller::checkDeleteIsEmpty()
{
    return m_messageBook.selectionEmpty();
}

// The answer comes from the qUsed flags of the items now in the list, not from the book. The
// result is both emitted and returned.
bool Controller::checkMsgListIsNoRead()
{
    bool unread = false;
    for (QObject *object : qAsConst(m_msgCenterList))
        unread = unread || !static_cast<MsgCenterInfo *>(object)->qUsed();
    emit qml_bool_is_not_read(unread);
    return unread;
}

// Nothing is sent to the service here. The ids are only logged.
void Controller::readAllMsg()
{
    qCInfo(lcController) << "AllMsgList :" << m_messageBook.allIds();
}

void Controller::sendOperateLog(QString operate, QString param)
{
    qCInfo(lcController) << "sendOperateLog-->" << operate;
    sendEndpointRequest(QStringLiteral("/client/log/operate"), { operate, param });
}

void Controller::sendInstallLog(QString operate)
{
    qCInfo(lcController) << "sendInstallLog-->" << operate;
    sendEndpointRequest(QStringLiteral("/client/log/install"), { operate });
}

void Controller::sendFeedbackLog(QString cate, QString content, QString email)
{
    qCInfo(lcController) << "sendInstallLog-->" << cate;
    sendEndpointRequest(QStringLiteral("/client/log/feedback"), { cate, content, email });
}

void Controller::sendLogTiqu(QString tq_type, QString use_type)
{
    sendEndpointRequest(QStringLiteral("/client/log/tiqu"), { tq_type, use_type });
}

// The answers to install logs and operate logs are accepted and dropped.
void Controller::dealInstallLog(const QJsonObject &) { }

void Controller::dealOperateLog(const QJsonObject &) { }

void Controller::dealsendFeedbackLog(const QJsonObject &obj)
{
    qCInfo(lcController) << "dealsendFeedbackLog:"
                         << "code" << replyCode(obj);
    // A non-zero code emits nothing, so the interface hears only of success.
    if (replyCode(obj) == 0)
        emit feedback_success(true, QString());
}

void Controller::dealLogTiqu(const QJsonObject &obj)
{
    qCInfo(lcController) << "<--dealLogTiqu-->"
                         << "code" << replyCode(obj);
}

// The whole dump is read into memory before the upload. A file that cannot be opened is logged as
// a warning, and nothing is sent.
void Controller::sendUpDmpFile(QString path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        qCWarning(lcController) << "check crash file :" << path << "cannot be read";
        return;
    }
    const QByteArray bytes = file.readAll();
    qCInfo(lcController) << "check crash file :" << path << bytes.size() << "byte";
    uploadFile(clientBaseUrl() + QStringLiteral("/client/log/crash"), bytes);
}

void Controller::uploadFile(const QString &address, const QByteArray &bytes)
{
    // While getIsUpdate is true, the dump is dropped without any request.
    if (getIsUpdate())
        return;
    QNetworkRequest request { QUrl(address) };
    setRequestHeaders(request);
    // The service expects an empty form first, then the dump as the raw body. Both wait here, bounded by
    // the request time-out: a service that never answers must not hold the crash path forever.
    const BlockingRequestSettings settings = blockingRequestSettings();
    // The result of this first post is ignored. Only the second post, which carries the dump, is
    // checked and logged on failure.
    blocking::post(request, new QHttpMultiPart(QHttpMultiPart::FormDataType), settings);
    // The content type is set on the same request object after the form post, so only the dump
    // post carries it.
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/octet-stream"));
    const BlockingReply reply = blocking::post(request, bytes, settings);
    if (!reply.ok)
        qCWarning(lcController) << "check crash file : upload failed" << reply.error;
}
