#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

// The values the diversion agent is started with, and the 18 arguments made of them. Scrambled arguments
// use the scrambled text format keyed with the agent token, so that no address or port of ours stands in
// plain on a command line.
struct AgentLaunchValues
{
    QString localIp;
    int programPort = 0;
    QString driverServerPort; // the client's channel port; empty when the channel has not bound
    qint64 runningAgentPid = 0; // an agent already running, 0 when none
    QString ownPrograms; // the client's own executables, joined with ","
    QString isProgramBW = QStringLiteral("true");
    QString isProgramBlackWhite = QStringLiteral("false");
    QString isDomainBW = QStringLiteral("true");
    QString isDomainBlackWhite = QStringLiteral("false");
};

namespace agent_launch {

constexpr int kArgumentCount = 18;

// Each argument a separate element: no quoting, no shell.
QStringList arguments(const AgentLaunchValues &values, const QByteArray &agentToken);

// Positions (from 1) of the scrambled arguments.
bool isScrambled(int position);

} // namespace agent_launch
