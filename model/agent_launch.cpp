/*
 * Builds the argument list that starts the diversion agent, scrambling chosen values with an
 * Encryptor keyed by the agent token. isScrambled names exactly the positions that arguments fills
 * with scrambled text, so the two must change together.
 */
#include "model/agent_launch.h"

#include "store/encryptor.h"

namespace agent_launch {

bool isScrambled(int position)
{
    switch (position) {
    case 4:
    case 6:
    case 7:
    case 10:
    case 12:
    case 15:
    case 18:
        return true;
    default:
        return false;
    }
}

QStringList arguments(const AgentLaunchValues &values, const QByteArray &agentToken)
{
    const Encryptor encryptor(agentToken);
    auto scrambled = [&encryptor](const QString &plain) {
        return QString::fromLatin1(encryptor.encrypt(plain.toUtf8()));
    };
    // A pid of 0 or below gives an empty text, which is still scrambled at position 10.
    const QString pid = values.runningAgentPid > 0 ? QString::number(values.runningAgentPid) : QString();
    // Eighteen entries, matching kArgumentCount. Positions 4, 6, 7, 10, 12, 15 and 18 go through
    // scrambled, and the rest are literal or passed as given.
    return {
        QStringLiteral("SOCK5"),
        QString(),
        QString(),
        scrambled(values.localIp + QLatin1Char(':') + QString::number(values.programPort)),
        QString(),
        scrambled(QString()),
        scrambled(values.driverServerPort),
        QStringLiteral("10086"),
        QStringLiteral("0"),
        scrambled(pid),
        QStringLiteral("true"),
        scrambled(values.ownPrograms),
        values.isProgramBW,
        values.isProgramBlackWhite,
        scrambled(QString()),
        values.isDomainBW,
        values.isDomainBlackWhite,
        scrambled(QString()),
    };
}

} // namespace agent_launch
