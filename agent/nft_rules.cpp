#include "agent/nft_rules.h"

#include <QProcess>
#include <QStandardPaths>

namespace nft_rules {

const char *const kTable = "kavoli_divert";

namespace {

QByteArray quoted(const QString &text)
{
    return '"' + text.toUtf8() + '"';
}

QString nftProgram()
{
    const QString found = QStandardPaths::findExecutable(QStringLiteral("nft"));
    if (!found.isEmpty())
        return found;
    return QStandardPaths::findExecutable(
        QStringLiteral("nft"), { QStringLiteral("/usr/sbin"), QStringLiteral("/sbin") });
}

// A regular chain that applies `action` to the packets of diverted processes: those in the divert group
// (white list) or all others (black list). Processes in the tree's root have no group at level 1 and
// match no group test at all, hence "return" for the listed ones rather than a negated test.
QByteArray programChain(const char *name, const DivertRules &rules, const QByteArray &action)
{
    const QByteArray group = "socket cgroupv2 level 1 " + quoted(rules.divertGroup);
    QByteArray text = QByteArray("  chain ") + name + " {\n";
    if (rules.programBlackList)
        text += "    " + group + " return\n    " + action + "\n";
    else
        text += "    " + group + " " + action + "\n";
    return text + "  }\n";
}

// Matches the destinations the domain part diverts.
QByteArray domainSelection(const DivertRules &rules)
{
    return rules.domainBlackList ? "ip daddr != @domains4" : "ip daddr @domains4";
}

} // namespace

QByteArray script(const DivertRules &rules)
{
    const QByteArray table = QByteArray("table inet ") + kTable;
    const QByteArray exempt = "    socket cgroupv2 level 1 " + quoted(rules.exemptGroup) + " return\n";
    QByteArray text = table + "\ndelete " + table + "\n" + table + " {\n";
    text += "  set domains4 { type ipv4_addr; flags timeout; }\n";
    text += "  chain to_listener {\n    meta l4proto tcp redirect to :"
        + QByteArray::number(rules.listenerPort) + "\n  }\n";
    text += programChain("programs_tcp", rules, "goto to_listener");
    // What diverted processes may not do past the line: they fall back to IPv4 TCP, which is diverted.
    text += "  chain refuse_now {\n    ip6 nexthdr tcp reject with tcp reset\n";
    text += "    meta l4proto udp udp dport != 53 reject\n  }\n";
    text += programChain("programs_refuse", rules, "goto refuse_now");

    text += "  chain divert {\n    type nat hook output priority -100; policy accept;\n";
    text += "    ip daddr 127.0.0.0/8 return\n    ip6 daddr ::1 return\n" + exempt;
    // DNS of everyone not exempt goes through the agent's forwarder, which learns the listed domains'
    // addresses.
    if (rules.dnsPort != 0)
        text += "    meta l4proto udp udp dport 53 redirect to :" + QByteArray::number(rules.dnsPort) + "\n";
    text += "    meta l4proto != tcp return\n    meta nfproto != ipv4 return\n";
    if (rules.programsOn)
        text += "    jump programs_tcp\n";
    if (rules.domainsOn)
        text += "    " + domainSelection(rules) + " goto to_listener\n";
    text += "  }\n";
    text += "  chain refuse {\n    type filter hook output priority 0; policy accept;\n";
    text += "    oif \"lo\" return\n" + exempt;
    if (rules.programsOn)
        text += "    jump programs_refuse\n";
    text += "  }\n}\n";
    return text;
}

QByteArray removalScript()
{
    const QByteArray table = QByteArray("table inet ") + kTable;
    return table + "\ndelete " + table + "\n";
}

QByteArray addDomainAddresses(const QStringList &addresses, int seconds)
{
    if (addresses.isEmpty())
        return QByteArray();
    QByteArray elements;
    for (const QString &address : addresses) {
        if (!elements.isEmpty())
            elements += ", ";
        elements += address.toLatin1() + " timeout " + QByteArray::number(qMax(1, seconds)) + "s";
    }
    return QByteArray("add element inet ") + kTable + " domains4 { " + elements + " }\n";
}

bool available()
{
    return !nftProgram().isEmpty();
}

bool apply(const QByteArray &script, QString *error)
{
    QProcess nft;
    nft.setProcessChannelMode(QProcess::MergedChannels);
    nft.start(nftProgram(), { QStringLiteral("-f"), QStringLiteral("-") });
    if (!nft.waitForStarted(5000)) {
        if (error)
            *error = QStringLiteral("nft cannot be started");
        return false;
    }
    nft.write(script);
    nft.closeWriteChannel();
    if (!nft.waitForFinished(10000) || nft.exitStatus() != QProcess::NormalExit || nft.exitCode() != 0) {
        if (error)
            *error = QString::fromLocal8Bit(nft.readAll()).trimmed();
        return false;
    }
    return true;
}

} // namespace nft_rules
