/*
 * Echoes the caller's address, as JSON with ip and port when the Accept header names
 * application/json or the query has format=json, and otherwise as a single text line.
 */
#include "devservice/probe.h"

#include "http/form.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QString>

namespace devservice {

http::Response answerProbe(const http::Request &req)
{
    bool json = req.header("Accept").find("application/json") != std::string::npos;
    for (const auto &field : http::readUrlEncoded(req.query))
        json = json || (field.first == "format" && field.second == "json");
    http::Response res;
    // no-store keeps caches from answering a later probe with an earlier address.
    res.headers.push_back({ "Cache-Control", "no-store" });
    if (!json) {
        res.contentType = "text/plain";
        res.body = req.remoteAddress + "\n";
        return res;
    }
    const QJsonObject o { { "ip", QString::fromStdString(req.remoteAddress) }, { "port", req.remotePort } };
    res.body = QJsonDocument(o).toJson(QJsonDocument::Compact).toStdString();
    return res;
}

} // namespace devservice
