/*
 * Exposes the window's twelve fields as Qt properties so screens can read and bind them: nine
 * strings and three ints. Each property pairs a getter returning the stored value, a setter that
 * notifies only on change, and a signal of its own.
 */
#pragma once

#include <QObject>
#include <QString>

// One window (browser profile) of either fingerprint browser, as the screens read it.
class BitWindowInfo : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString qBrowserType READ qBrowserType WRITE setQBrowserType NOTIFY browserTypeChanged)
    Q_PROPERTY(QString qGroupName READ qGroupName WRITE setQGroupName NOTIFY groudNameChanged)
    Q_PROPERTY(QString groupId READ groupId WRITE setGroupId NOTIFY groupIdChanged)
    Q_PROPERTY(QString qName READ qName WRITE setQName NOTIFY nameChanged)
    Q_PROPERTY(QString qRemark READ qRemark WRITE setQRemark NOTIFY remarkChanged)
    Q_PROPERTY(QString qId READ qId WRITE setQId NOTIFY idChanged)
    Q_PROPERTY(QString qCountry READ qCountry WRITE setQCountry NOTIFY countryChanged)
    Q_PROPERTY(QString qLocalIp READ qLocalIp WRITE setQLocalIp NOTIFY localIpChanged)
    Q_PROPERTY(QString qOperate READ qOperate WRITE setQOperate NOTIFY operateChanged)
    Q_PROPERTY(int qSeq READ qSeq WRITE setQSeq NOTIFY seqChanged)
    Q_PROPERTY(int qStatus READ qStatus WRITE setQStatus NOTIFY statusChanged)
    Q_PROPERTY(int qPort READ qPort WRITE setQPort NOTIFY portChanged)
public:
    // parent takes ownership through QObject, so a window object given a parent is deleted along
    // with it.
    explicit BitWindowInfo(QObject *parent = nullptr);

    // Getters return copies of the stored values, and each is the READ function of the property
    // with the same name.
    QString qBrowserType() const { return m_browserType; }
    QString qGroupName() const { return m_groupName; }
    QString groupId() const { return m_groupId; }
    QString qName() const { return m_name; }
    QString qRemark() const { return m_remark; }
    QString qId() const { return m_id; }
    QString qCountry() const { return m_country; }
    QString qLocalIp() const { return m_localIp; }
    QString qOperate() const { return m_operate; }
    int qSeq() const { return m_seq; }
    int qStatus() const { return m_status; }
    int qPort() const { return m_port; }

    // Setters are the WRITE functions of the properties. All twelve skip both the write and the
    // signal when the value is unchanged.
    void setQBrowserType(const QString &value);
    void setQGroupName(const QString &value);
    void setGroupId(const QString &value);
    void setQName(const QString &value);
    void setQRemark(const QString &value);
    void setQId(const QString &value);
    void setQCountry(const QString &value);
    void setQLocalIp(const QString &value);
    void setQOperate(const QString &value);
    void setQSeq(int value);
    void setQStatus(int value);
    void setQPort(int value);

signals:
    // Each signal is the NOTIFY of exactly one property as listed above. groudNameChanged belongs
    // to qGroupName.
    void groudNameChanged();
    void groupIdChanged();
    void remarkChanged();
    void idChanged();
    void seqChanged();
    void statusChanged();
    void nameChanged();
    void countryChanged();
    void portChanged();
    void localIpChanged();
    void operateChanged();
    void browserTypeChanged();

private:
    QString m_browserType;
    QString m_groupName;
    QString m_groupId;
    QString m_name;
    QString m_remark;
    QString m_id;
    QString m_country;
    QString m_localIp;
    QString m_operate;
    // The int fields start at 0 and the strings start empty until a setter runs.
    int m_seq = 0;
    int m_status = 0;
    int m_port = 0;
};
