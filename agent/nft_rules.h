#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

// The agent's nftables table ("inet kavoli_divert"). It sends the outgoing TCP connections of diverted
// processes to the agent's transparent listener; loopback destinations and the exempt group are never
// touched. Diverted processes' IPv6 TCP and non-DNS UDP are refused, so that they fall back to IPv4 TCP
// instead of leaving past the line.
struct DivertRules
{
    QString divertGroup; // cgroup names relative to /sys/fs/cgroup
    QString exemptGroup;
    quint16 listenerPort = 0;
    bool programsOn = true;
    bool programBlackList = false; // divert everything outside the divert group instead of inside it
    // Domain part: addresses of listed domains (kept with their lifetimes in the set "domains4").
    bool domainsOn = false;
    bool domainBlackList = false; // divert everything except the listed domains
    quint16 dnsPort = 0; // the agent's DNS forwarder for diverted processes; 0 = leave DNS alone
};

namespace nft_rules {

extern const char *const kTable; // "kavoli_divert"

// The whole table, replacing any previous one in one transaction.
QByteArray script(const DivertRules &rules);
// Removes the table (no error when it is missing).
QByteArray removalScript();
// Adds addresses with a lifetime in seconds to the domain set.
QByteArray addDomainAddresses(const QStringList &addresses, int seconds);

// Runs "nft -f -" with the script on its input (no shell). False with nft's message on failure.
bool apply(const QByteArray &script, QString *error);
// Whether nft can be run here.
bool available();

} // namespace nft_rules
