#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

// What the client starts the agent with: its 18 arguments, the scrambled ones read back with the agent token.
struct AgentConfig
{
    QString programHost; // where diverted connections go: the program port of the local transit service
    quint16 programPort = 0;
    quint16 clientPort = 0; // the client's channel port, where every message goes
    qint64 previousAgentPid = 0; // an agent still running from before, to be replaced
    QStringList ownPrograms; // executables never diverted (the client's family)
    bool programsOn = true; // program diversion switch
    bool programBlackList = false; // false: only listed programs are diverted; true: all but those
    bool domainsOn = true;
    bool domainBlackList = false; // false: listed domains go through the line; true: all but those
};

namespace agent_config {

// False with the reason when the arguments are not the launch's 18 or a scrambled one does not read back.
bool parse(const QStringList &arguments, const QByteArray &agentToken, AgentConfig &config, QString *error);

} // namespace agent_config
