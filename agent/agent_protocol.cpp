/*
 * Translates between the client's text datagrams and AgentCommand values, and builds the compact
 * JSON messages the agent sends back. parseCommand splits a datagram at its first space into a
 * keyword and an item, then looks the keyword up in a fixed table that also says whether an item
 * is required. reply maps a handled command to its reply text, and the remaining builders make the
 * messages the agent sends unasked.
 */
#include "agent/agent_protocol.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace agent_protocol {

namespace {

// hasItem is compared against the item's emptiness. A row with an item refuses a bare keyword, and
// the EXIT row refuses any trailing text.
struct Keyword
{
    const char *text;
    AgentCommand::Kind kind;
    bool hasItem;
};
const Keyword kKeywords[] = {
    { "ADD", AgentCommand::Add, true },
    { "DELETE", AgentCommand::Delete, true },
    { "AppAD", AgentCommand::ListAdd, true },
    { "AppDE", AgentCommand::ListRemove, true },
    { "DomainAD", AgentCommand::DomainAdd, true },
    { "DomainDE", AgentCommand::DomainRemove, true },
    { "ChangeProWB", AgentCommand::ProgramMode, true },
    { "ChangeDomainWB", AgentCommand::DomainMode, true },
    { "AppStart", AgentCommand::ProgramsOn, true },
    { "DomainFlag", AgentCommand::DomainsOn, true },
    { "ChangeNoDnsState", AgentCommand::DnsHandling, true },
    { "EXIT", AgentCommand::Exit, false },
};

// The compact form keeps each message on one line with no spaces.
QByteArray message(const QJsonObject &object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

QByteArray state(const char *kind)
{
    return message(QJsonObject { { "state", QLatin1String(kind) } });
}

QByteArray flagState(const char *kind, bool value)
{
    // result is the string "true" or "false", not a JSON boolean.
    return message(QJsonObject { { "state", QLatin1String(kind) }, { "result", value ? "true" : "false" } });
}

} // namespace

AgentCommand parseCommand(const QByteArray &datagram)
{
    AgentCommand command;
    const QString text
        = QString::fromUtf8(datagram.constData(), datagram.size()); // zero bytes kept, then refused
    // These two are matched on the whole datagram before splitting, since they contain no space.
    // The item becomes the final digit, "0" or "1", which flag() reads.
    if (text == QLatin1String("InitProcessProxyflag0") || text == QLatin1String("InitProcessProxyflag1")) {
        command.kind = AgentCommand::InitialFlag;
        command.item = text.right(1);
        return command;
    }
    // Only the first space splits: "ADD my app" gives keyword "ADD" and item "my app".
    const int blank = text.indexOf(QLatin1Char(' '));
    const QString keyword = blank < 0 ? text : text.left(blank);
    const QString item = blank < 0 ? QString() : text.mid(blank + 1);
    for (const Keyword &row : kKeywords) {
        // A keyword match with the wrong item presence keeps looking. Since the keywords are
        // distinct, such a datagram ends as Unknown.
        if (keyword != QLatin1String(row.text) || row.hasItem == item.isEmpty())
            continue;
        // Names are single file names or domains: nothing that could reach a path or a rule text.
        if (item.contains(QLatin1Char('/')) || item.contains(QLatin1Char('"')) || item.contains(QChar(0)))
            return command;
        command.kind = row.kind;
        command.item = item;
        return command;
    }
    // Unmatched keywords return the default command, whose kind is Unknown and which gets no
    // reply.
    return command;
}

QByteArray reply(const AgentCommand &command, bool ok)
{
    // Only Delete and the four flag kinds carry ok. The add and remove kinds reply the same
    // whatever happened.
    switch (command.kind) {
    case AgentCommand::Add:
        return state("addProcessOK");
    case AgentCommand::Delete:
        return message(QJsonObject { { "state", "delProcess" }, { "OK", ok ? "OK" : "failed" } });
    case AgentCommand::ListAdd:
        return state("addAppProcess");
    case AgentCommand::ListRemove:
        return state("addDelProcess");
    case AgentCommand::DomainAdd:
        return state("addDomainOK");
    case AgentCommand::DomainRemove:
        return state("delDomainOK");
    case AgentCommand::ProgramMode:
        return flagState("ChangeProWB", ok);
    case AgentCommand::DomainMode:
        return flagState("ChangedomainWB", ok);
    case AgentCommand::ProgramsOn:
        return flagState("startappflag", ok);
    case AgentCommand::DomainsOn:
        return flagState("startdomainflag", ok);
    case AgentCommand::Exit:
        return exitMessage();
    // These kinds get an empty reply, which the caller takes as nothing to send.
    case AgentCommand::DnsHandling:
    case AgentCommand::InitialFlag:
    case AgentCommand::Unknown:
        break;
    }
    return QByteArray();
}

QByteArray listenPortMessage(quint16 port)
{
    // The port travels as a decimal string.
    return message(QJsonObject { { "state", "listenPort" }, { "Port", QString::number(port) } });
}

QByteArray startMessage(bool ok)
{
    return state(ok ? "runOK" : "runerror");
}

QByteArray exitMessage()
{
    return state("exitOK");
}

QByteArray keepAliveMessage()
{
    return state("keeplive");
}

} // namespace agent_protocol
