#include "devservice/probe.h"

#include <httplib.h>

#include <QJsonDocument>
#include <QJsonObject>
#include <QString>

namespace devservice {

void answerProbe(const httplib::Request &req, httplib::Response &res)
{
    const bool json = req.get_param_value("format") == "json"
        || req.get_header_value("Accept").find("application/json") != std::string::npos;
    res.set_header("Cache-Control", "no-store");
    if (!json) {
        res.set_content(req.remote_addr + "\n", "text/plain");
        return;
    }
    const QJsonObject o { { "ip", QString::fromStdString(req.remote_addr) }, { "port", req.remote_port } };
    res.set_content(QJsonDocument(o).toJson(QJsonDocument::Compact).toStdString(), "application/json");
}

} // namespace devservice
