#pragma once

#include "devservice/faults.h"
#include "devservice/state.h"

#include <QHash>
#include <QJsonObject>

#include <memory>
#include <mutex>

namespace httplib {
class Server;
struct Request;
struct Response;
} // namespace httplib

namespace devservice {

struct Call;

// The HTTP side: control paths, faults, downloads and the API routes, over one httplib server.
class DevServer
{
public:
    DevServer(State &state, std::unique_ptr<httplib::Server> server, QString scheme);
    ~DevServer();

    int bind(const QString &host, int port); // the bound port, or -1
    bool listen();

private:
    void handle(const httplib::Request &req, httplib::Response &res);
    void handleControl(const httplib::Request &req, httplib::Response &res);
    bool applyFault(const Fault &fault, const httplib::Request &req, httplib::Response &res);
    void answerApi(Call &call, httplib::Response &res);
    Call makeCall(const httplib::Request &req) const;
    void record(const Call &call);

    State &m_state;
    std::unique_ptr<httplib::Server> m_server;
    QString m_scheme;
    QString m_host;
    int m_port = 0;
    std::mutex m_stateMutex;
    FaultTable m_faults;
    std::mutex m_lastMutex;
    QHash<QString, QJsonObject> m_last;
};

} // namespace devservice
