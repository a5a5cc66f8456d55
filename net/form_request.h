#pragma once

#include <QByteArray>
#include <QString>

class QHttpMultiPart;
class QNetworkAccessManager;
class QNetworkReply;
class QNetworkRequest;

// How the client frames a service request body: a form-data multipart with one part per field, in order.
// A request without fields sends the empty form as it is.

QHttpMultiPart *newFormBody();
// One part whose Content-Disposition is `form-data; name="<name>"` and whose body is the value's bytes.
void appendFormField(QHttpMultiPart *body, const QString &name, const QByteArray &value);
// POSTs the body, which the reply then owns; nullptr, with the body deleted, when no reply was made.
QNetworkReply *postFormBody(
    QNetworkAccessManager &manager, const QNetworkRequest &request, QHttpMultiPart *body);
