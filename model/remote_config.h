#pragma once

#include <QJsonObject>
#include <QString>
#include <QVector>

// The side-bar icon entries of the configuration answer.
struct IconRecord
{
    int id = 0;
    QString img;
    QString imgGrey;
    QString url;
};

// Links, addresses and intervals that the configuration answer ("/client/conf/config") replaces.
struct RemoteLinks
{
    QString helpUrl;
    QString officialWebSite;
    QString areaUrl;
    QString ispUrl;
    QString zipUrl;
    QString feedbackEmail;
    QString feedbackTelegram;
    QString countryCodeUrl;
    QString ispProxyGuide;
    QString programProxyGuide;
    QString autoProxyGuide;
    QString portForwardGuide;
    QString staticProxyGuide;
    QString emailSwitch;
    QString s5Domain;
    int proxyListRefresh = 0; // seconds
    int todayListRefresh = 0; // seconds
    QString inviteReturnWeb; // icon 1
    QString proxyWeb; // icon 2
    QString mealPayWeb; // icon 3
    QString helpWeb; // icon 4
    QString adsBrowserHelp;
    QString byteBrowserHelp;

    // Start values before any configuration arrived.
    static RemoteLinks defaults(const QString &downloadBase, const QString &webBase);

    // Applies the "data" member of a successful answer: some keys replace only when not empty, the
    // catalogue addresses and guides always.
    void apply(const QJsonObject &data);
    // Icon ids 1 to 4 carry the four side-bar links; other ids are ignored.
    void applyIconLink(int id, const QString &url);
};

QVector<IconRecord> parseIconList(const QJsonObject &data);

// The official web site without its scheme ("https://a.example/x" gives "a.example/x"); empty when
// the address has no "://".
QString officeSite(const QString &webSite);
