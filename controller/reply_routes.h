#pragma once

#include <QString>
#include <QVector>

class Controller;
class QJsonObject;

// Which reply handler gets the answer of a request, chosen by the first row whose path the request
// address contains. Paths are substrings of one another ("/api/collect" in "/api/collect_list"), so the
// order of the rows is part of their meaning.
struct ReplyRoute
{
    const char *path;
    const char *altPath; // a second path for the same handler, or nullptr
    const char *handlerName;
    void (Controller::*handler)(const QJsonObject &);
};

// Which time-out signal a hung request raises, by the same first-match rule.
struct TimeoutRoute
{
    const char *path;
    const char *signalName;
    void (Controller::*signal)();
};

struct ReplyRoutes
{
    static const QVector<ReplyRoute> &table();
    static const ReplyRoute *find(const QString &address);
    static const QVector<TimeoutRoute> &timeoutTable();
    static const TimeoutRoute *findTimeout(const QString &address);
};
