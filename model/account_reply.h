#pragma once

#include <QJsonObject>
#include <QJsonValue>
#include <QString>

class UserInfo;

// Balance as shown to the user: three decimals with trailing zeros and a bare point removed.
QString formatBalance(const QJsonValue &balance);

// What a successful sign-in or registration answer ("data" member) carries.
struct SignInReply
{
    QString sessionId;
    QString areas; // comma-separated country codes; empty when the account has no limit
    QString userName;
    QString email;
    QString pwd;
    QString ipNums;
    int uid = 0;
    int level = 0;
    int totalMoney = 0;
    QString payIsp;
    QString payAgent;
    QString payStatic;
    QString inviterUrl;
    QString levelPopupUrl;
    QString popupTime; // seconds between right-hand pop-ups, decimal text
    QString jumpUse;

    static SignInReply parse(const QJsonObject &data);
    void applyTo(UserInfo &user) const;
};
