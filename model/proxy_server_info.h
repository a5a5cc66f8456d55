/*
 * Declares the line object as a QObject with twenty-five properties, five integers and the rest
 * texts. Each property has a getter, a setter and a change signal named in its NOTIFY, so
 * listeners can bind to every member and see updates. Getters return stored values, and setters
 * store and signal only on a real change. fillLineFields copies the members that a line's JSON
 * element carries. copyLine duplicates a line through the property system, so a member is copied
 * only while it stays a declared property.
 */
#pragma once

#include <QJsonObject>
#include <QObject>
#include <QString>

// One line: a residential exit address offered by the service, with what the client adds to it (latency
// figure, masked address, session id) and what later steps record (bound port and time, remark, ...).
class ProxyServerInfo : public QObject
{
    Q_OBJECT
    Q_PROPERTY(int qId READ qId WRITE setQId NOTIFY idChanged)
    Q_PROPERTY(int qPing READ qPing WRITE setQPing NOTIFY pingChanged)
    Q_PROPERTY(QString qProxyIp READ qProxyIp WRITE setQProxyIp NOTIFY proxyIpChanged)
    Q_PROPERTY(QString qCountry READ qCountry WRITE setQCountry NOTIFY countryChanged)
    Q_PROPERTY(QString qCountryCode READ qCountryCode WRITE setQCountryCode NOTIFY CountryCodeChanged)
    Q_PROPERTY(QString qCity READ qCity WRITE setQCity NOTIFY cityChanged)
    Q_PROPERTY(QString qZip READ qZip WRITE setQZip NOTIFY zipChanged)
    Q_PROPERTY(QString qIsp READ qIsp WRITE setQIsp NOTIFY ispChanged)
    Q_PROPERTY(QString qForward READ qForward WRITE setQForward NOTIFY forwardChanged)
    Q_PROPERTY(QString qSn READ qSn WRITE setQSn NOTIFY snChanged)
    Q_PROPERTY(QString qIp READ qIp WRITE setQIp NOTIFY ipChanged)
    Q_PROPERTY(QString qState READ qState WRITE setQState NOTIFY stateChanged)
    Q_PROPERTY(QString qHideIp READ qHideIp WRITE setQHideIp NOTIFY hideIpChanged)
    Q_PROPERTY(int qBindTime READ qBindTime WRITE setQBindTime NOTIFY bindTimeChanged)
    Q_PROPERTY(int qBindPort READ qBindPort WRITE setQBindPort NOTIFY bindPortChanged)
    Q_PROPERTY(int qExpired READ qExpired WRITE setQExpired NOTIFY expiredChanged)
    Q_PROPERTY(QString qOnLine READ qOnLine WRITE setQOnLine NOTIFY onLineChanged)
    Q_PROPERTY(QString qSessionId READ qSessionId WRITE setQSessionId NOTIFY sessionIdChanged)
    Q_PROPERTY(QString qAreaId READ qAreaId WRITE setQAreaId NOTIFY areaIdChanged)
    Q_PROPERTY(QString qRemarks READ qRemarks WRITE setQRemarks NOTIFY remarksChanged)
    Q_PROPERTY(QString qUnit READ qUnit WRITE setQUnit NOTIFY unitChanged)
    Q_PROPERTY(QString qPrice READ qPrice WRITE setQPrice NOTIFY priceChanged)
    Q_PROPERTY(QString qAllocate READ qAllocate WRITE setQAllocate NOTIFY allocateChanged)
    Q_PROPERTY(QString qOperator READ qOperator WRITE setQOperator NOTIFY operatorChanged)
    Q_PROPERTY(QString qPoolTag READ qPoolTag WRITE setQPoolTag NOTIFY poolTagChanged)
public:
    // The parent owns the object under Qt's usual rules; without one the creator must delete it.
    explicit ProxyServerInfo(QObject *parent = nullptr);

    // Getters return the stored value by value and emit nothing; reading a property through the
    // meta-object, as copyLine does, calls these same functions.
    int qId() const { return m_id; }
    int qPing() const { return m_ping; }
    QString qProxyIp() const { return m_proxyIp; }
    QString qCountry() const { return m_country; }
    QString qCountryCode() const { return m_countryCode; }
    QString qCity() const { return m_city; }
    QString qZip() const { return m_zip; }
    QString qIsp() const { return m_isp; }
    QString qForward() const { return m_forward; }
    QString qSn() const { return m_sn; }
    QString qIp() const { return m_ip; }
    QString qState() const { return m_state; }
    QString qHideIp() const { return m_hideIp; }
    int qBindTime() const { return m_bindTime; }
    int qBindPort() const { return m_bindPort; }
    int qExpired() const { return m_expired; }
    QString qOnLine() const { return m_onLine; }
    QString qSessionId() const { return m_sessionId; }
    QString qAreaId() const { return m_areaId; }
    QString qRemarks() const { return m_remarks; }
    QString qUnit() const { return m_unit; }
    QString qPrice() const { return m_price; }
    QString qAllocate() const { return m_allocate; }
    QString qOperator() const { return m_operator; }
    QString qPoolTag() const { return m_poolTag; }

    // Each setter returns at once when the value equals the stored one; otherwise it stores the
    // value and emits its signal. Writes through QMetaProperty also land here.
    void setQId(int value);
    void setQPing(int value);
    void setQProxyIp(const QString &value);
    void setQCountry(const QString &value);
    void setQCountryCode(const QString &value);
    void setQCity(const QString &value);
    void setQZip(const QString &value);
    void setQIsp(const QString &value);
    void setQForward(const QString &value);
    void setQSn(const QString &value);
    void setQIp(const QString &value);
    void setQState(const QString &value);
    void setQHideIp(const QString &value);
    void setQBindTime(int value);
    void setQBindPort(int value);
    void setQExpired(int value);
    void setQOnLine(const QString &value);
    void setQSessionId(const QString &value);
    void setQAreaId(const QString &value);
    void setQRemarks(const QString &value);
    void setQUnit(const QString &value);
    void setQPrice(const QString &value);
    void setQAllocate(const QString &value);
    void setQOperator(const QString &value);
    void setQPoolTag(const QString &value);

signals:
    // Signals carry no argument; a listener reads the new value through the matching getter.
    void idChanged();
    void proxyIpChanged();
    void countryChanged();
    // Capital C, unlike the other signals; the qCountryCode property's NOTIFY names this spelling,
    // so connections must use it.
    void CountryCodeChanged();
    void pingChanged();
    void cityChanged();
    void zipChanged();
    void ispChanged();
    void forwardChanged();
    void snChanged();
    void ipChanged();
    void stateChanged();
    void hideIpChanged();
    void bindTimeChanged();
    void bindPortChanged();
    void onLineChanged();
    void sessionIdChanged();
    void areaIdChanged();
    void expiredChanged();
    void remarksChanged();
    void unitChanged();
    void priceChanged();
    void allocateChanged();
    void operatorChanged();
    void poolTagChanged();

private:
    // Integer members start at 0 and texts empty, which is the state a new line and a fresh copy
    // in copyLine start from. A new member needs a Q_PROPERTY with a WRITE accessor too, or
    // copyLine will not copy it.
    int m_id = 0;
    int m_ping = 0;
    QString m_proxyIp;
    QString m_country;
    QString m_countryCode;
    QString m_city;
    QString m_zip;
    QString m_isp;
    QString m_forward;
    QString m_sn;
    QString m_ip;
    QString m_state;
    QString m_hideIp;
    // Bind time, bind port and expiry are ints, so property readers get numbers for them, not
    // texts like most other members.
    int m_bindTime = 0;
    int m_bindPort = 0;
    int m_expired = 0;
    QString m_onLine;
    QString m_sessionId;
    QString m_areaId;
    QString m_remarks;
    QString m_unit;
    QString m_price;
    QString m_allocate;
    QString m_operator;
    QString m_poolTag;
};

// Fills the members a line carries the same way in the service's line list and in the saved lines of the
// day: server, country and its code, state, city, postal code, ISP, forward, serial, operator and pool.
void fillLineFields(ProxyServerInfo *line, const QJsonObject &element);

// A new line with every property of source.
ProxyServerInfo *copyLine(const ProxyServerInfo &source, QObject *parent);
