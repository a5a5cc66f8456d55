#pragma once

#include "devservice/faults.h"
#include "devservice/state.h"

#include <QHash>
#include <QJsonObject>

#include <memory>
#include <mutex>

typedef struct ssl_ctx_st SSL_CTX;

namespace http {
class Server;
struct Request;
struct Response;
} // namespace http

namespace devservice {

struct Call;

// The HTTP side: control paths, faults, downloads and the API routes, behind our bounded HTTP front.
class DevServer
{
public:
    // With `tls` (taken over) every connection speaks TLS.
    DevServer(State &state, QString scheme, SSL_CTX *tls = nullptr);
    ~DevServer();

    int bind(const QString &host, int port); // the bound port, or -1
    void start(); // serves on background threads until the object ends

private:
    http::Response handle(const http::Request &req);
    http::Response handleControl(const http::Request &req);
    bool applyFault(const Fault &fault, http::Response &res);
    void answerApi(Call &call, http::Response &res);
    Call makeCall(const http::Request &req) const;
    void record(const Call &call);

    State &m_state;
    std::unique_ptr<http::Server> m_server;
    QString m_scheme;
    QString m_host;
    int m_port = 0;
    std::mutex m_stateMutex;
    FaultTable m_faults;
    std::mutex m_lastMutex;
    QHash<QString, QJsonObject> m_last; // the newest request per known path, values cut short
};

} // namespace devservice
