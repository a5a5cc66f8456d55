#pragma once

#include <QString>
#include <QStringList>

// The root tests of the diversion run in a network namespace of their own: the test program starts itself
// again under "unshare -n" and everything it starts (the agent, the transit, the line, the programs) stays
// in there. The machine's own network is never touched; only the namespace sees the agent's rules.
namespace private_network {

// Why the diversion cannot be tested here (not root, no nft, no unshare), or "" when it can.
QString unavailableReason();
// True in the re-started copy inside the namespace.
bool inside();
// Re-runs the current program inside a new network namespace and answers its exit code; -1 when it could
// not be started.
int runInside(int argc, char *argv[]);
// Brings the namespace's loopback up and gives it the extra addresses (each a /32 on lo).
bool setUp(const QStringList &addresses, QString *error);
// The first resolver /etc/resolv.conf names that is not on the loopback network; "" when none. Inside the
// namespace a test can take that address for a name server of its own.
QString systemResolver();

} // namespace private_network
