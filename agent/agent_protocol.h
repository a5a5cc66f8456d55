#pragma once

#include <QByteArray>
#include <QString>

// The commands the client sends (one per datagram, "KEYWORD" or "KEYWORD item") and the replies it relies on.
// Replies never echo the item: the client finds reply kinds by substring, and a program or domain name must
// not be able to pose as one.
struct AgentCommand
{
    enum Kind {
        Unknown,
        Add, // "ADD name": divert that program
        Delete, // "DELETE name"
        ListAdd, // "AppAD name"
        ListRemove, // "AppDE name"
        DomainAdd, // "DomainAD domain"
        DomainRemove, // "DomainDE domain"
        ProgramMode, // "ChangeProWB true|false": true = black list
        DomainMode, // "ChangeDomainWB true|false"
        ProgramsOn, // "AppStart true|false"
        DomainsOn, // "DomainFlag true|false"
        DnsHandling, // "ChangeNoDnsState true|false": true = leave DNS alone
        InitialFlag, // "InitProcessProxyflag0" / "InitProcessProxyflag1"
        Exit, // "EXIT": undo the diversion and end
    };
    Kind kind = Unknown;
    QString item; // the name, or "true" / "false" / "0" / "1"
    bool flag() const { return item == QLatin1String("true") || item == QLatin1String("1"); }
};

namespace agent_protocol {

AgentCommand parseCommand(const QByteArray &datagram);
// The reply to a command; empty when it gets none.
QByteArray reply(const AgentCommand &command, bool ok);

QByteArray listenPortMessage(quint16 port);
QByteArray startMessage(bool ok); // "runOK" / "runerror"
QByteArray exitMessage();
QByteArray keepAliveMessage();

} // namespace agent_protocol
