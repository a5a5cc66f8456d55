/*
 * Turns the client's launch arguments into an AgentConfig. There must be exactly 18 arguments.
 * Positions 3, 6, 9 and 11 are read back through an Encryptor built from the agent token, and
 * positions 12, 13, 15 and 16 are plain "true" switches. parse fills config field by field and
 * stops at the first problem, so config may be partly written when it returns false.
 */
#include "agent/agent_config.h"

#include "store/encryptor.h"

namespace agent_config {

namespace {

// The result says whether the decryptor found the bytes intact. plain is filled from the UTF-8
// bytes either way, so callers must check the result before using plain.
bool unscramble(const Encryptor &decoder, const QString &text, QString &plain)
{
    bool intact = false;
    const QByteArray bytes = decoder.decrypt(text.toLatin1(), &intact);
    plain = QString::fromUtf8(bytes);
    return intact;
}

// Exact, case-sensitive match: "True" or "1" reads as false.
bool isTrue(const QString &text)
{
    return text == QLatin1String("true");
}

} // namespace

bool parse(const QStringList &arguments, const QByteArray &agentToken, AgentConfig &config, QString *error)
{
    // error may be null. The lambda returns false so that each check can end with return
    // fail(...).
    auto fail = [error](const QString &why) {
        if (error)
            *error = why;
        return false;
    };
    if (arguments.size() != 18)
        return fail(QStringLiteral("expected 18 arguments, got %1").arg(arguments.size()));
    const Encryptor decoder(agentToken);
    QString programAddress, clientPort, pid, own;
    // The short-circuit order stops at the first argument that does not read back, and the later
    // ones stay unread.
    if (!unscramble(decoder, arguments.at(3), programAddress)
        || !unscramble(decoder, arguments.at(6), clientPort) || !unscramble(decoder, arguments.at(9), pid)
        || !unscramble(decoder, arguments.at(11), own))
        return fail(QStringLiteral("a scrambled argument does not read back with the agent token"));
    const int colon = programAddress.lastIndexOf(QLatin1Char(':'));
    bool portOk = false, clientOk = false;
    config.programHost = programAddress.left(colon);
    // toUShort fails on values above 65535, so the cast cannot truncate. Port 0 is refused below
    // as well.
    config.programPort = static_cast<quint16>(programAddress.mid(colon + 1).toUShort(&portOk));
    config.clientPort = clientPort.toUShort(&clientOk);
    if (colon <= 0 || !portOk || config.programPort == 0)
        return fail(QStringLiteral("no program port in the fourth argument"));
    if (!clientOk || config.clientPort == 0)
        return fail(QStringLiteral("no channel port in the seventh argument"));
    // An unreadable pid becomes 0, which DivertAgent::replacePrevious treats as no earlier agent.
    config.previousAgentPid = pid.toLongLong();
    // SkipEmptyParts drops blanks, so "a,,b," yields two names.
    config.ownPrograms = own.split(QLatin1Char(','), Qt::SkipEmptyParts);
    config.programsOn = isTrue(arguments.at(12));
    config.programBlackList = isTrue(arguments.at(13));
    config.domainsOn = isTrue(arguments.at(15));
    config.domainBlackList = isTrue(arguments.at(16));
    return true;
}

} // namespace agent_config
