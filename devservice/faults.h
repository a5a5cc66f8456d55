#pragma once

#include <QJsonObject>
#include <QList>
#include <QString>

#include <mutex>
#include <optional>
#include <string>

namespace devservice {

// A misbehaviour the tests ask for on one path: answer late, drop the connection, send a body that is
// not JSON, a failure envelope, an HTTP error status, or a very large reply.
struct Fault
{
    QString path;
    QString mode;
    int ms = 0;
    int code = 0;
    QString msg;
    int count = -1; // requests still affected; -1 = until reset
};

class FaultTable
{
public:
    bool add(const QJsonObject &request, QString *error);
    std::optional<Fault> take(const QString &path);
    void clear();

private:
    std::mutex m_mutex;
    QList<Fault> m_faults;
};

// A well-formed line-list reply of about 30 MB, made once.
const std::string &hugeBody();

} // namespace devservice
