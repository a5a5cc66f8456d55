/*
 * Implements the line object's setters and two helpers that build lines. Each setter compares the
 * new value with the stored one. Only when they differ does it store the value and emit that
 * property's own change signal, so writing an equal value does nothing visible. fillLineFields
 * pushes values from one JSON element through these setters. It leaves id, ping, ip, hidden
 * address, bind, expiry, online, session, area, remark, unit, price and allocate as they were.
 * copyLine reads each property that ProxyServerInfo declares from one line and writes it through
 * the same setters into a new object.
 */
#include "model/proxy_server_info.h"

#include <QMetaProperty>

#include "model/json_value.h"

ProxyServerInfo::ProxyServerInfo(QObject *parent)
    : QObject(parent)
{ }

void ProxyServerInfo::setQId(int value)
{
    // The early return keeps an equal write silent, so listeners see a signal only for a real
    // change; every setter below follows the same pattern.
    if (m_id == value)
        return;
    m_id = value;
    emit idChanged();
}

void ProxyServerInfo::setQPing(int value)
{
    if (m_ping == value)
        return;
    m_ping = value;
    emit pingChanged();
}

void ProxyServerInfo::setQProxyIp(const QString &value)
{
    if (m_proxyIp == value)
        return;
    m_proxyIp = value;
    emit proxyIpChanged();
}

void ProxyServerInfo::setQCountry(const QString &value)
{
    if (m_country == value)
        return;
    m_country = value;
    emit countryChanged();
}

void ProxyServerInfo::setQCountryCode(const QString &value)
{
    if (m_countryCode == value)
        return;
    m_countryCode = value;
    // The signal name starts with a capital C, matching the header and the NOTIFY of qCountryCode,
    // so connections to this property must use that spelling.
    emit CountryCodeChanged();
}

void ProxyServerInfo::setQCity(const QString &value)
{
    if (m_city == value)
        return;
    m_city = value;
    emit cityChanged();
}

void ProxyServerInfo::setQZip(const QString &value)
{
    if (m_zip == value)
        return;
    m_zip = value;
    emit zipChanged();
}

void ProxyServerInfo::setQIsp(const QString &value)
{
    if (m_isp == value)
        return;
    m_isp = value;
    emit ispChanged();
}

void ProxyServerInfo::setQForward(const QString &value)
{
    if (m_forward == value)
        return;
    m_forward = value;
    emit forwardChanged();
}

void ProxyServerInfo::setQSn(const QString &value)
{
    if (m_sn == value)
        return;
    m_sn = value;
    emit snChanged();
}

void ProxyServerInfo::setQIp(const QString &value)
{
    if (m_ip == value)
        return;
    m_ip = value;
    emit ipChanged();
}

void ProxyServerInfo::setQState(const QString &value)
{
    if (m_state == value)
        return;
    m_state = value;
    emit stateChanged();
}

void ProxyServerInfo::setQHideIp(const QString &value)
{
    if (m_hideIp == value)
        return;
    m_hideIp = value;
    emit hideIpChanged();
}

void ProxyServerInfo::setQBindTime(int value)
{
    if (m_bindTime == value)
        return;
    m_bindTime = value;
    emit bindTimeChanged();
}

void ProxyServerInfo::setQBindPort(int value)
{
    if (m_bindPort == value)
        return;
    m_bindPort = value;
    emit bindPortChanged();
}

void ProxyServerInfo::setQExpired(int value)
{
    if (m_expired == value)
        return;
    m_expired = value;
    emit expiredChanged();
}

void ProxyServerInfo::setQOnLine(const QString &value)
{
    if (m_onLine == value)
        return;
    m_onLine = value;
    emit onLineChanged();
}

void ProxyServerInfo::setQSessionId(const QString &value)
{
    if (m_sessionId == value)
        return;
    m_sessionId = value;
    emit sessionIdChanged();
}

void ProxyServerInfo::setQAreaId(const QString &value)
{
    if (m_areaId == value)
        return;
    m_areaId = value;
    emit areaIdChanged();
}

void ProxyServerInfo::setQRemarks(const QString &value)
{
    if (m_remarks == value)
        return;
    m_remarks = value;
    emit remarksChanged();
}

void ProxyServerInfo::setQUnit(const QString &value)
{
    if (m_unit == value)
        return;
    m_unit = value;
    emit unitChanged();
}

void ProxyServerInfo::setQPrice(const QString &value)
{
    if (m_price == value)
        return;
    m_price = value;
    emit priceChanged();
}

void ProxyServerInfo::setQAllocate(const QString &value)
{
    if (m_allocate == value)
        return;
    m_allocate = value;
    emit allocateChanged();
}

void ProxyServerInfo::setQOperator(const QString &value)
{
    if (m_operator == value)
        return;
    m_operator = value;
    emit operatorChanged();
}

void ProxyServerInfo::setQPoolTag(const QString &value)
{
    if (m_poolTag == value)
        return;
    m_poolTag = value;
    emit poolTagChanged();
}

// Each key feeds one setter; for example "server" becomes the proxy address, "code" the country
// code and "postal" the zip. Because setters emit only on change, refilling a line from an
// unchanged element emits no signals.
void fillLineFields(ProxyServerInfo *line, const QJsonObject &element)
{
    line->setQProxyIp(json::text(element, "server"));
    line->setQCountry(json::text(element, "country"));
    line->setQCountryCode(json::text(element, "code"));
    line->setQCity(json::text(element, "city"));
    line->setQZip(json::text(element, "postal"));
    line->setQIsp(json::text(element, "isp"));
    line->setQForward(json::text(element, "forward"));
    line->setQSn(json::text(element, "sn"));
    line->setQState(json::text(element, "state"));
    line->setQOperator(json::text(element, "operator"));
    line->setQPoolTag(json::text(element, "pool_tag"));
}

ProxyServerInfo *copyLine(const ProxyServerInfo &source, QObject *parent)
{
    auto *copy = new ProxyServerInfo(parent);
    const QMetaObject *meta = source.metaObject();
    // Starting at propertyOffset skips the properties inherited from QObject, such as objectName,
    // so only ProxyServerInfo's own properties are copied, and each of them has a WRITE accessor.
    for (int i = meta->propertyOffset(); i < meta->propertyCount(); ++i) {
        const QMetaProperty property = meta->property(i);
        // The write goes through the matching setter, and the new object starts at its defaults.
        // Only properties whose source value differs from the default emit a signal, and nothing
        // is connected to the fresh copy yet.
        property.write(copy, property.read(&source));
    }
    // The given parent owns the copy; with a null parent the caller must delete it.
    return copy;
}
