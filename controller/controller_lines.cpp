/*
 * Requests proxy lines from the API and turns each reply into signals for the screens. getLineList
 * builds criteria, logs the lines lineRequest prepares, and sends a multipart form in which some
 * fields pass through addScrambledFormField. dealProxyServerInfo hands the reply to
 * m_lineList.applyReply together with the current modes and all-port addresses, then maps the
 * outcome kind to one signal. Sorting tries the line list first, then today's or favourite lines,
 * then static lines.
 */
#include "controller/controller.h"
#include "controller/controller_log.h"

#include "model/json_value.h"
#include "model/line_request.h"
#include "model/user_info.h"

#include <QDebug>
#include <QHttpMultiPart>
#include <QJsonObject>

void Controller::getLineList(QString countryName, QString stateName, QString cityName, QString zipNum,
    QString isp, QString startIp, QString endIp, int num)
{
    const LineCriteria criteria { countryName, stateName, cityName, zipNum, isp, startIp, endIp, num };
    const QString address = m_apiBaseUrl + QLatin1String(lineRequest::kPath);
    for (const QString &line : lineRequest::logLines(criteria, m_limitCountry, address))
        qCInfo(lcController).noquote() << line;
    const UserInfo *user = UserInfo::instance();
    // The form is created without a parent and handed to sendRequest along with the address.
    auto *body = new QHttpMultiPart(QHttpMultiPart::FormDataType);
    for (const FormValue &part : lineRequest::form(criteria, user->getUserName(), user->getPassword())) {
        if (part.scrambled)
            addScrambledFormField(body, part.name, part.value);
        else
            addFormField(body, part.name, part.value);
    }
    sendRequest(address, body);
}

void Controller::getLineList(QString countryName, QString stateName, QString cityName, QString zipNum,
    QString isp, QString startIp, QString endIp)
{
    // Without a count, the request asks for LineCriteria::kDefaultNum lines.
    getLineList(countryName, stateName, cityName, zipNum, isp, startIp, endIp, LineCriteria::kDefaultNum);
}

void Controller::get_order_ProxyServerInfo(bool ordertype, int typeinfo)
{
    // The tries short-circuit: the first list that accepts typeinfo sorts and the rest are
    // skipped. Only if none accepts it is a line logged.
    if (!m_lineList.order(ordertype, typeinfo) && !orderTodayOrFavourites(ordertype, typeinfo)
        && !orderStaticLines(ordertype, typeinfo))
        qCInfo(lcController) << "get_order_ProxyServerInfo: no sorted copy for" << typeinfo;
}

void Controller::dealProxyServerInfo(const QJsonObject &obj)
{
    qCInfo(lcController) << "dealProxyServerInfo-> code: " << json::replyCode(obj);
    const LineModes modes { m_ports.modes.autoProxy, m_isProxyRefresh, m_ports.modes.allPort };
    const LineContext context { UserInfo::instance()->getUserName(), m_ports.allPort.boundAddresses(),
        m_ports.allPort.refusedAddresses() };
    const LineOutcome outcome = m_lineList.applyReply(obj, modes, context);
    // The codes 6, 4 and 5 passed to setPutLotPortEnd tell the empty cases apart. Only
    // AllPortEmpty resets the all-port counter first.
    switch (outcome.kind) {
    case LineOutcome::Kind::Refused:
        reportRefusedExtraction(outcome.message);
        break;
    case LineOutcome::Kind::NothingNew:
        emit setPutLotPortEnd(QString(), 0, 0, 6, false);
        break;
    case LineOutcome::Kind::AutoProxyEmpty:
        emit setPutLotPortEnd(QString(), 0, 0, 4, false);
        break;
    case LineOutcome::Kind::AllPortEmpty:
        m_ports.allPort.resetCounter();
        emit setPutLotPortEnd(QString(), 0, 0, 5, false);
        break;
    case LineOutcome::Kind::Empty:
        emit proxyClientMessage(1, false, outcome.message);
        break;
    case LineOutcome::Kind::Refreshed:
        emit proxyClientMessage(1, true, outcome.message);
        break;
    }
}

// An extraction a timer started reports no refusal of its own: the user did not ask for it.
void Controller::reportRefusedExtraction(const QString &message)
{
    // A refusal from a timer clears the flag, so the next refusal is shown in full. The
    // kRefusedTail status is emitted in both cases.
    if (m_isTimerToGetline)
        m_isTimerToGetline = false;
    else
        emit getLineListStatus(false, message);
    emit getLineListStatus(false, LineOutcome::kRefusedTail);
}
