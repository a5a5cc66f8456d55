#pragma once

#include <QHash>
#include <QHostAddress>
#include <QMutex>
#include <QObject>
#include <QSet>
#include <QString>

#include <functional>
#include <string>

class QUdpSocket;

// The agent's DNS forwarder for the domain part. nftables sends the DNS queries of processes that are not
// exempt here; each goes on to the system's resolver from a socket of the agent's (never diverted), and
// before the answer goes back, the addresses it gives for listed domains enter the rules' address set for
// the records' lifetimes. The transparent listener then asks for those destinations by name.
class DnsForwarder : public QObject
{
    Q_OBJECT

public:
    // Adds addresses (dotted) with a lifetime in seconds to the rules' set; runs before the answer is sent.
    using AddToSet = std::function<void(const QStringList &addresses, int seconds)>;

    DnsForwarder(AddToSet addToSet, QObject *parent = nullptr);
    bool start(); // listens on 127.0.0.1 at a port the system picks
    quint16 port() const;

    void setDomains(const QSet<QString> &domains);
    // The listed domain's name learnt for an address (network order), "" when none: for the SOCKS5 request.
    std::string nameFor(quint32 ipv4NetworkOrder) const;
    // Addresses of listed domains still alive, with their remaining seconds: re-added when the rules are
    // rebuilt (a rebuilt table starts with an empty set).
    QHash<QString, int> liveAddresses() const;

    // The first resolver of a resolv.conf text that is not on the loopback network (those are not
    // diverted, so their queries never reach here).
    static QHostAddress upstreamFrom(const QByteArray &resolvConf);

private:
    void onQuery();
    void learn(const QByteArray &answer);

    AddToSet m_addToSet;
    QUdpSocket *m_socket = nullptr;
    QHostAddress m_upstream;
    QSet<QString> m_domains;
    mutable QMutex m_mutex; // the listener's threads read the names
    QHash<quint32, std::string> m_names; // network order -> name
    QHash<quint32, qint64> m_expiry; // network order -> ms since epoch
};
