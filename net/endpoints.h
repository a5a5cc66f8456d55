#pragma once

#include <QString>
#include <QStringList>
#include <QVector>

// The service and transit-service endpoints the client calls, with their form fields in sending order.
// Which of them have a time-out signal is the reply routing's time-out table.
enum class ServiceBase {
    Client, // clientBaseUrl: paths under "/client/"
    Api, // apiBaseUrl: the service's paths under "/api/"
    Local, // localServiceUrl: the local transit service
};

struct EndpointField
{
    QString name;
    bool scrambled = false; // sent as the scrambled text of the value (file key)
};

struct Endpoint
{
    const char *path;
    ServiceBase base;
    // Field names in order, separated by spaces; "(s)" after a name marks a scrambled field. nullptr where
    // the caller composes the body itself (line extraction, crash upload).
    const char *fields;
};

namespace endpoints {

// The whole catalogue, in one table.
const QVector<Endpoint> &all();

// The row for a path, or nullptr.
const Endpoint *find(const QString &path);

// The parsed field list of a row (empty when the caller composes the body).
QVector<EndpointField> fields(const Endpoint &endpoint);

} // namespace endpoints
