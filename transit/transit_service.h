#pragma once

#include "transit/control.h"
#include "transit/extraction.h"
#include "transit/relay_server.h"
#include "transit/settings.h"

#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace http {
class Server;
struct Request;
struct Response;
} // namespace http

namespace transit {

class Binding;

// The whole transit service: relay loops and ports, port bindings, the control and extraction interface on
// the API port, and the reports to the client. The program and the library both run exactly this.
class TransitService : public ControlActions
{
public:
    explicit TransitService(TransitSettings settings);
    ~TransitService() override;

    // Empty on success, else why the service could not start (nothing is left running then).
    std::string start();
    // Blocks until "/stop" or requestStop().
    void waitForStopRequest();
    void stop();

    // ControlActions
    ServiceStatus status() const override;
    std::string bind(int port, const Line &line) override;
    std::string release(int port) override;
    void releaseAll() override;
    void restart(const std::string &user, const std::string &password, const std::string &session) override;
    void requestStop() override;
    void setDomain(const std::string &domain) override;
    std::string domain() const override;
    int apiPort() const override { return m_settings.apiPort; }

    ControlAnswer extract(const std::multimap<std::string, std::string> &params);
    // Where the ApiForward reports go from now on. An address without a port turns them off.
    void setReportAddress(const std::string &address);

private:
    std::shared_ptr<Binding> lookup(int port) const;
    bool inRange(int port) const;
    int lastExtractionPort(int first) const;
    bool usableForExtraction(int port) const;
    // The line's server is a port of this service: relaying to it would loop. Called under m_bindMutex.
    bool loopsBack(int port, const Line &line) const;
    std::string startHttp();
    http::Response serveExtraction(const http::Request &request);
    std::string fetchLines(const ExtractionQuery &query, std::vector<Line> &lines);
    void report(const BoundLine &bound);

    const TransitSettings m_settings;
    RelayConfig m_config;
    std::unique_ptr<RelayServer> m_relay;

    std::mutex m_bindMutex; // serialises bind and release, which may open or close listeners
    mutable std::mutex m_mutex; // guards the members below; never held while calling into m_relay
    std::map<int, std::shared_ptr<Binding>> m_bindings;
    // Bindings replaced by a re-bind whose sessions still run; a release closes them too.
    std::multimap<int, std::shared_ptr<Binding>> m_replaced;
    std::string m_user;
    std::string m_password;
    std::string m_session;
    std::string m_domain;

    std::mutex m_extractMutex; // one extraction at a time, so two cannot pick the same free port
    std::unique_ptr<http::Server> m_http; // the API port
    std::mutex m_reportMutex; // guards m_reportSocket
    int m_reportSocket = -1;

    std::mutex m_stopMutex;
    std::condition_variable m_stopCondition;
    bool m_stopRequested = false;
    bool m_started = false;
};

} // namespace transit
