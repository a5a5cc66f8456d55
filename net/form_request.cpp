/*
 * Builds multipart form-data bodies one part per field and posts them with ownership moved to the
 * reply, so each body is freed once whether or not a reply was made.
 */
#include "net/form_request.h"

#include <QHttpMultiPart>
#include <QNetworkAccessManager>
#include <QNetworkReply>

QHttpMultiPart *newFormBody()
{
    return new QHttpMultiPart(QHttpMultiPart::FormDataType);
}

void appendFormField(QHttpMultiPart *body, const QString &name, const QByteArray &value)
{
    QHttpPart part;
    // For the name "email" the header reads form-data; name="email"; the value bytes go into the
    // part unchanged.
    part.setHeader(
        QNetworkRequest::ContentDispositionHeader, QStringLiteral("form-data; name=\"%1\"").arg(name));
    part.setBody(value);
    body->append(part);
}

QNetworkReply *postFormBody(
    QNetworkAccessManager &manager, const QNetworkRequest &request, QHttpMultiPart *body)
{
    QNetworkReply *reply = manager.post(request, body);
    if (!reply) {
        delete body;
        return nullptr;
    }
    // From here the reply owns the body and deletes it with itself.
    body->setParent(reply);
    return reply;
}
