/*
 * Forwards UDP DNS queries from a loopback socket to the first non-loopback IPv4 resolver in
 * /etc/resolv.conf and relays each answer back to its client. Before relaying, it parses answers
 * for names within a listed domain. It records their IPv4 addresses with an expiry and hands them
 * to the add-to-set callback. A mutex guards the recorded names and expiries because nameFor and
 * liveAddresses read them from other threads. start must run before any query is served.
 */
#include "agent/dns_forwarder.h"
#include "agent/dns_answer.h"

#include <QDateTime>
#include <QFile>
#include <QTimer>
#include <QUdpSocket>
#include <QtEndian>

#include <algorithm>

namespace {
constexpr int kUpstreamTimeoutMs = 4000;
// The floor applies both to each address's recorded expiry and to the lifetime passed to the set,
// so a record with TTL 0 is still kept for 30 seconds.
constexpr int kMinimumLifetime = 30; // seconds: an address must outlive the connection made right after
} // namespace

DnsForwarder::DnsForwarder(AddToSet addToSet, QObject *parent)
    : QObject(parent)
    , m_addToSet(std::move(addToSet))
{
    QFile conf(QStringLiteral("/etc/resolv.conf"));
    // An unreadable file gives empty text, so the upstream stays null and onQuery drops every
    // query.
    m_upstream = upstreamFrom(conf.open(QIODevice::ReadOnly) ? conf.readAll() : QByteArray());
}

QHostAddress DnsForwarder::upstreamFrom(const QByteArray &resolvConf)
{
    for (const QByteArray &line : resolvConf.split('\n')) {
        const QList<QByteArray> words = line.simplified().split(' ');
        if (words.size() < 2 || words.first() != "nameserver")
            continue;
        const QHostAddress address(QString::fromLatin1(words.at(1)));
        // IPv6 and loopback entries are skipped; if none is left, the null address returned means
        // no forwarding at all.
        if (address.protocol() == QAbstractSocket::IPv4Protocol && !address.isLoopback())
            return address;
    }
    return QHostAddress();
}

bool DnsForwarder::start()
{
    m_socket = new QUdpSocket(this);
    // Port 0 lets the system choose; port() reports the chosen port for the rules' redirect.
    if (!m_socket->bind(QHostAddress(QHostAddress::LocalHost), 0))
        return false;
    connect(m_socket, &QUdpSocket::readyRead, this, &DnsForwarder::onQuery);
    return true;
}

quint16 DnsForwarder::port() const
{
    return m_socket ? m_socket->localPort() : 0;
}

void DnsForwarder::setDomains(const QSet<QString> &domains)
{
    m_domains = domains;
}

// Each query gets a socket of its own, so answers cannot be mixed up between clients.
void DnsForwarder::onQuery()
{
    while (m_socket->hasPendingDatagrams()) {
        // pendingDatagramSize is -1 when nothing is pending; the clamp keeps the buffer size from
        // going negative.
        QByteArray query(int(qMax<qint64>(0, m_socket->pendingDatagramSize())), '\0');
        QHostAddress client;
        quint16 clientPort = 0;
        m_socket->readDatagram(query.data(), query.size(), &client, &clientPort);
        // 12 bytes is the DNS header; shorter datagrams, and every query while no upstream is
        // known, are read and dropped without a reply.
        if (m_upstream.isNull() || query.size() < 12)
            continue;
        auto *upstream = new QUdpSocket(this);
        upstream->writeDatagram(query, m_upstream, 53);
        connect(upstream, &QUdpSocket::readyRead, this, [this, upstream, client, clientPort, query]() {
            while (upstream->hasPendingDatagrams()) {
                QByteArray answer(int(qMax<qint64>(0, upstream->pendingDatagramSize())), '\0');
                upstream->readDatagram(answer.data(), answer.size());
                // The first two bytes are the DNS transaction id; a datagram with another id is
                // skipped and the socket keeps waiting for the right one.
                if (answer.size() < 2 || answer.left(2) != query.left(2))
                    continue; // not the answer to this query
                learn(answer);
                m_socket->writeDatagram(answer, client, clientPort);
                upstream->deleteLater();
                return;
            }
        });
        // The timer uses the upstream socket as its context, so it ends with it. If no matching
        // answer arrives within 4 seconds, the socket is deleted and the client gets no reply.
        QTimer::singleShot(kUpstreamTimeoutMs, upstream, &QObject::deleteLater);
    }
}

void DnsForwarder::learn(const QByteArray &message)
{
    DnsAnswer answer;
    // Answers that fail to parse or carry no IPv4 address are still relayed by onQuery; they are
    // only not learnt.
    if (!dns_answer::parse(message, answer) || answer.addresses.isEmpty())
        return;
    bool listed = false;
    for (const QString &domain : qAsConst(m_domains))
        listed = listed || dns_answer::isWithin(answer.name, domain);
    if (!listed)
        return;
    QStringList addresses;
    // With TTLs 10 and 300, the addresses get expiries of 30 s and 300 s, and both go to the set
    // with lifetime 300.
    quint32 lifetime = kMinimumLifetime;
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    {
        QMutexLocker lock(&m_mutex);
        for (const DnsAnswer::Address &address : qAsConst(answer.addresses)) {
            // Keys are kept in network order so nameFor, given sin_addr.s_addr, can look them up
            // without conversion.
            const quint32 networkOrder = qToBigEndian(address.ipv4);
            const quint32 seconds = qMax<quint32>(address.ttl, kMinimumLifetime);
            // A later answer for the same address replaces its name and expiry.
            m_names.insert(networkOrder, answer.name.toStdString());
            m_expiry.insert(networkOrder, now + qint64(seconds) * 1000);
            lifetime = qMax(lifetime, seconds);
            addresses << QHostAddress(address.ipv4).toString();
        }
    }
    // Runs outside the lock and before onQuery writes the answer back, so the set holds the
    // addresses before the client can connect to them.
    m_addToSet(addresses, int(lifetime));
}

std::string DnsForwarder::nameFor(quint32 ipv4NetworkOrder) const
{
    QMutexLocker lock(&m_mutex);
    // value() gives 0 for an unknown address, which is before now, so unknown and expired
    // addresses both yield "".
    if (m_expiry.value(ipv4NetworkOrder) < QDateTime::currentMSecsSinceEpoch())
        return std::string();
    return m_names.value(ipv4NetworkOrder);
}

QHash<QString, int> DnsForwarder::liveAddresses() const
{
    QMutexLocker lock(&m_mutex);
    QHash<QString, int> live;
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    for (auto it = m_expiry.cbegin(); it != m_expiry.cend(); ++it) {
        // Domains are checked again here, so addresses learnt for domains since removed by
        // setDomains are not re-added. Remaining time is rounded up: 2500 ms left gives 3 seconds.
        const QString name = QString::fromStdString(m_names.value(it.key()));
        const bool listed = std::any_of(m_domains.cbegin(), m_domains.cend(),
            [&name](const QString &domain) { return dns_answer::isWithin(name, domain); });
        if (listed && it.value() > now)
            live.insert(
                QHostAddress(qFromBigEndian(it.key())).toString(), int((it.value() - now) / 1000) + 1);
    }
    return live;
}
