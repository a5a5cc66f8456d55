#pragma once

#include <QObject>
#include <QString>

// The signed-in identity. One instance for the whole program: every request reads its headers from it
// and the screens read it through the "Qt.UserInfo" singleton.
class UserInfo : public QObject
{
    Q_OBJECT
public:
    static UserInfo *instance();

    Q_INVOKABLE QString getUserName() const { return m_userName; }
    Q_INVOKABLE QString getPassword() const { return m_password; }
    Q_INVOKABLE QString getSessionId() const { return m_sessionId; }
    Q_INVOKABLE QString getIpNums() const { return m_ipNums; }
    Q_INVOKABLE int getUsIpNums() const { return m_usIpNums; }
    Q_INVOKABLE int getUid() const { return m_uid; }
    Q_INVOKABLE int getAllIpNums() const { return m_allIpNums; }
    Q_INVOKABLE QString getEmail() const { return m_email; }
    Q_INVOKABLE QString getPwd() const { return m_pwd; }
    Q_INVOKABLE void setPwd(const QString &pwd) { m_pwd = pwd; }

    void setUserName(const QString &value) { m_userName = value; }
    void setPassword(const QString &value) { m_password = value; }
    void setSessionId(const QString &value) { m_sessionId = value; }
    void setIpNums(const QString &value) { m_ipNums = value; }
    void setUsIpNums(int value) { m_usIpNums = value; }
    void setAllIpNums(int value) { m_allIpNums = value; }
    void setUid(int value) { m_uid = value; }
    void setEmail(const QString &value) { m_email = value; }

    // Forgets the session and the typed password; the e-mail stays to prefill the sign-in form.
    void clearSession();

private:
    UserInfo() = default;

    QString m_userName;
    QString m_password;
    QString m_pwd;
    QString m_sessionId;
    QString m_ipNums;
    int m_usIpNums = 0;
    int m_allIpNums = 0;
    int m_uid = 0;
    QString m_email;
};
