#pragma once

#include "devservice/catalogue.h"
#include "devservice/password.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <map>

namespace devservice {

struct Account
{
    QString email;
    PasswordHash password;
    QString proxyPwd; // the proxy credential the service hands out at sign-in
    int uid = 0;
    int level = 0;
    QString totalMoney;
    double balance = 0;
    QString areas;
    int rightPopupCycle = 10;
    int frozenHours = 0;
    QJsonObject staticQuota; // all_ip, us_ip
    QJsonObject staticPackages; // all, us: [{pak_name, balance}]
    QList<QJsonObject> today; // lines of the day, "ip" plain, "bind_time" in seconds
    QList<QJsonObject> favorites;
    QList<QJsonObject> staticUsed;
    QList<QJsonObject> messages;
    QSet<QString> usedGiftCodes;
};

// Search criteria of a line extraction; empty members mean "any".
struct LineQuery
{
    QString country, state, city, postal, isp, startIp, endIp;
    int num = 60;
};

// Everything the service keeps in memory. Not thread-safe: the server holds one lock around it.
class State
{
public:
    bool load(const QString &seedPath, const QString &dataDir, QString *error);
    void reset();

    const QJsonObject &seed() const { return m_seed; }
    QString upstream() const { return m_upstream; }
    void setUpstream(const QString &hostPort) { m_upstream = hostPort; }

    Account *account(const QString &email);
    Account *createAccount(const QString &email, const QByteArray &password);
    QString openSession(const Account &account);
    Account *sessionAccount(const QString &token);
    void closeSession(const QString &token);

    QString issueCode(const QString &email);
    QString codeFor(const QString &email) const { return m_codes.value(email.toLower()); }
    void dropCode(const QString &email) { m_codes.remove(email.toLower()); }

    const Catalogue &catalogue() const { return m_catalogue; }
    QString countryName(const QString &code) const;
    QJsonArray makeLines(const LineQuery &query);
    QJsonObject lineByIp(const QString &ip) const { return m_lines.value(ip); }
    bool snExists(const QString &sn) const { return m_sns.contains(sn); }

    QList<QJsonObject> &staticPool() { return m_staticPool; }
    int nextStaticId() { return ++m_lastStaticId; }

    QString jsonFile(const QString &name) const; // served catalogue file name -> path
    QString fileNameWithMd5(const QString &kind) const { return m_md5Names.value(kind); }
    QString dataDir() const { return m_dataDir; }

private:
    void loadAccounts();
    void loadCatalogue();
    void loadStaticPool();
    // Where a line can be: a state and city of the catalogue (either may be absent) and the postal codes
    // the catalogue has for that city.
    struct LinePlace
    {
        const StatePlace *state;
        const CityPlace *city;
        QStringList postals;
    };
    static QString placeKey(const CountryPlace &country, const StatePlace *state, const CityPlace *city);
    void indexPostalCodes();
    QStringList ispNames(const QString &countryCode) const;
    QList<const CountryPlace *> lineCountries(const LineQuery &query) const;
    QList<LinePlace> linePlaces(const CountryPlace &country, const LineQuery &query) const;
    QJsonObject makeLine(
        const CountryPlace &country, const LinePlace &place, const LineQuery &query, const QString &ip);
    QJsonObject placeLine(const QString &code, const QString &state, const QString &city);
    void remember(const QJsonObject &line);

    QString m_seedPath;
    QString m_dataDir;
    QString m_upstream = QStringLiteral("127.0.0.1:1080");
    QJsonObject m_seed;
    std::map<QString, Account> m_accounts; // by lower-case e-mail
    QHash<QString, QString> m_sessions; // token -> lower-case e-mail
    QHash<QString, QString> m_codes; // e-mail -> verification code
    Catalogue m_catalogue;
    QJsonObject m_isp;
    QJsonObject m_postal;
    QHash<QString, QStringList> m_postalsByPlace; // placeKey() -> postal codes of that city
    QHash<QString, QJsonObject> m_lines; // lines handed out, by address
    QSet<QString> m_sns;
    QList<QJsonObject> m_staticPool;
    QHash<QString, QString> m_md5Names; // "area" -> "area_<md5>.json"
    int m_lastUid = 0;
    int m_lastStaticId = 0;
};

} // namespace devservice
