#include "transit/log.h"
#include "transit/scramble.h"
#include "transit/settings.h"
#include "transit/transit_service.h"
#include "transit/validate.h"

#include <QString>

#include <cstdint>
#include <mutex>
#include <thread>

namespace {

constexpr int kMaxTextLength = 4096;

std::mutex g_mutex;
transit::TransitService *g_service = nullptr; // guarded by g_mutex; left to the OS at process exit

// Texts arrive as 8-bit (Latin-1) copies with their length.
std::string latin1(const char *text, int length)
{
    if (!text || length <= 0)
        return {};
    return QString::fromLatin1(text, std::min(length, kMaxTextLength)).toStdString();
}

} // namespace

// Starts the transit service on background threads and returns: 0 started, 1 already running,
// -1 invalid arguments, -2 could not start (for example the API port is taken). A call while it runs only
// takes over a report address that has a port (the first call may come before the client's report socket
// has one).
extern "C" __attribute__((visibility("default"))) int64_t StartProxy(const char *user, int userLength,
    const char *password, int passwordLength, int apiPort, int startPort, int portCount, const char *session,
    int sessionLength, const char *localIp, int localIpLength, const char *reportAddress, int reportLength,
    const char *apiBaseUrl, int apiBaseLength, const char *clientBaseUrl, int clientBaseLength,
    const char *flag, int flagLength)
{
    (void)flag;
    (void)flagLength;
    std::lock_guard<std::mutex> lock(g_mutex);
    if (g_service) {
        // Called again once the client's report socket has its port: reports start going there.
        const std::string report = latin1(reportAddress, reportLength);
        const auto target = transit::parseHostPort(report);
        if (target && transit::isLoopbackAddress(target->host))
            g_service->setReportAddress(report);
        return 1;
    }
    transit::TransitSettings settings;
    settings.user = latin1(user, userLength);
    settings.password = latin1(password, passwordLength);
    settings.apiPort = apiPort;
    settings.startPort = startPort;
    settings.portCount = portCount;
    settings.session = latin1(session, sessionLength);
    settings.intranetIp = latin1(localIp, localIpLength);
    settings.reportAddress = latin1(reportAddress, reportLength);
    settings.apiBaseUrl = latin1(apiBaseUrl, apiBaseLength);
    settings.clientBaseUrl = latin1(clientBaseUrl, clientBaseLength);
    if (settings.apiBaseUrl.empty())
        settings.apiBaseUrl = transit::serviceDefaults().apiBaseUrl;
    transit::applyEnvironment(settings);
    const std::string invalid = transit::validateSettings(settings);
    if (!invalid.empty()) {
        transit::logLine("StartProxy: " + invalid);
        return -1;
    }
    auto *service = new transit::TransitService(settings);
    const std::string error = service->start();
    if (!error.empty()) {
        transit::logLine("StartProxy: " + error);
        delete service;
        return -2;
    }
    g_service = service;
    // "/stop" ends the service; a later StartProxy may start it again.
    std::thread([service] {
        service->waitForStopRequest();
        std::lock_guard<std::mutex> lock(g_mutex);
        service->stop();
        delete service;
        g_service = nullptr;
    }).detach();
    return 0;
}
