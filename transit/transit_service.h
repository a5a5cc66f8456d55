#pragma once

#include "transit/control.h"
#include "transit/extraction.h"
#include "transit/line_service_client.h"
#include "transit/relay_server.h"
#include "transit/settings.h"

#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace transit {

class Binding;
class TransitHttp;

// The whole transit service: its lifecycle, the relay loops and ports, and the table of port bindings that
// the control interface and the extractions change. The API port (TransitHttp) and the line service
// (LineServiceClient, ReportSender) are its parts. The program and the library both run exactly this.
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
    ServiceAccount account() const;

    const TransitSettings m_settings;
    RelayConfig m_config;
    std::unique_ptr<RelayServer> m_relay;

    std::mutex m_bindMutex; // serialises bind and release, which may open or close listeners
    mutable std::mutex m_mutex; // guards the members below; never held while calling into m_relay
    std::map<int, std::shared_ptr<Binding>> m_bindings;
    // Bindings replaced by a re-bind whose sessions still run; a release closes them too.
    std::multimap<int, std::shared_ptr<Binding>> m_replaced;
    ServiceAccount m_account; // replaced by "/restart"
    std::string m_domain;

    std::mutex m_extractMutex; // one extraction at a time, so two cannot pick the same free port
    const LineServiceClient m_lineService;
    ReportSender m_reports;
    std::unique_ptr<TransitHttp> m_http; // the API port

    std::mutex m_stopMutex;
    std::condition_variable m_stopCondition;
    bool m_stopRequested = false;
    bool m_started = false;
};

} // namespace transit
