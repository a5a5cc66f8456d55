#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QString>
#include <QVector>

// One report the diversion agent's channel hands to the client, from one datagram.
struct AgentReport
{
    enum class Kind {
        SpeedResult, // the agent's start result ("runOK" / "runerror")
        ListenPort, // the agent's command port
        ProgramAdded,
        ProgramDeleted,
        AgentExited,
        ListAcknowledged, // list and mode acknowledgements, by code 2022-2030
        ApiForward, // a binding made through the transit service's extraction interface
    };
    Kind kind = Kind::SpeedResult;
    bool success = false;
    int code = 0; // ListAcknowledged
    QString text; // ListenPort: the port; ProgramDeleted: the "OK" text
    QJsonObject forward; // ApiForward: "bind_ip", "port", "city", "country", "Isp"
};

// The client reads at most this many bytes of a datagram, up to its first zero byte.
constexpr int kAgentDatagramLimit = 511;
QByteArray agentDatagramText(const QByteArray &datagram);

// Every report a message text gives, in the order the message table tests them; several may fire. A
// keep-alive gives none, and an "ApiForward" that does not parse into a binding is dropped rather than
// recorded as a blank row.
QVector<AgentReport> readAgentMessage(const QByteArray &text);
