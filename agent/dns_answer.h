#pragma once

#include <QByteArray>
#include <QString>
#include <QVector>

// What the agent reads from a DNS answer: the name asked for and its IPv4 addresses with their lifetimes.
struct DnsAnswer
{
    QString name; // lower case, without the final dot
    struct Address
    {
        quint32 ipv4 = 0; // host order
        quint32 ttl = 0; // seconds
    };
    QVector<Address> addresses;
};

namespace dns_answer {

// False for anything that is not a well-formed answer to one question.
bool parse(const QByteArray &message, DnsAnswer &answer);
// Whether name is domain or lies below it ("a.b.example" below "example"), without regard to case.
bool isWithin(const QString &name, const QString &domain);

} // namespace dns_answer
