/*
 * Wraps an http::Server with two lanes. Requests for the extraction path go to a one-thread lane
 * with a short queue and are answered by the Extraction callback. All other requests go to a
 * four-thread control lane answered by answerControlRequest over the ControlActions, and the
 * control lane sets no accepts predicate of its own.
 */
#include "transit/transit_http.h"

#include "http/form.h"
#include "http/server.h"
#include "transit/validate.h"

namespace transit {

namespace {

constexpr size_t kMaxBodySize = 64 * 1024;
constexpr int kControlThreads = 4;
constexpr size_t kControlQueue = 64;
// Extractions run one at a time and may wait for the line service; they queue on their own lane so they
// never hold up the control paths.
constexpr int kExtractionThreads = 1;
constexpr size_t kExtractionQueue = 8;
const char kExtractionPath[] = "/v1/ips";

} // namespace

TransitHttp::TransitHttp(ControlActions &actions, Extraction extract)
    : m_actions(actions)
    , m_extract(std::move(extract))
{
    http::ServerOptions options;
    options.limits.maxBody = kMaxBodySize;
    // Errors the server produces itself get the same refusal body as handler errors, built from
    // the status alone.
    options.errorAnswer = [](int status) { return toHttp(refusal(status)); };
    http::Lane extraction;
    extraction.accepts = [](const http::Request &request) { return request.path == kExtractionPath; };
    extraction.handler = [this](const http::Request &request) { return serveExtraction(request); };
    extraction.threads = kExtractionThreads;
    extraction.maxQueued = kExtractionQueue;
    http::Lane control;
    control.handler = [this](const http::Request &request) {
        return toHttp(answerControlRequest(request, m_actions.apiPort(), m_actions));
    };
    control.threads = kControlThreads;
    control.maxQueued = kControlQueue;
    m_server = std::make_unique<http::Server>(options, std::vector<http::Lane> { extraction, control });
}

TransitHttp::~TransitHttp()
{
    stop();
}

std::string TransitHttp::listen(const std::string &address)
{
    std::vector<std::string> addresses { address };
    if (!isLoopbackAddress(address) && address != "0.0.0.0")
        addresses.push_back("127.0.0.1");
    const int port = m_actions.apiPort();
    for (const std::string &each : addresses) {
        std::string error;
        // The first address that fails ends the loop, and the returned text names that address and
        // the port.
        if (m_server->listen(each, port, error) < 0)
            return "cannot listen on " + each + ":" + std::to_string(port);
    }
    return {};
}

void TransitHttp::start()
{
    m_server->start();
}

void TransitHttp::stop()
{
    m_server->stop();
}

http::Response TransitHttp::serveExtraction(const http::Request &request)
{
    // The host check comes before the method check, so a request naming another host gets 403 even
    // when it is not a GET.
    if (!hostNamesInterface(request, m_actions.apiPort()))
        return toHttp(refusal(403, "requests must name this interface as their host"));
    if (request.method != "GET")
        return toHttp(refusal(405));
    // A multimap keeps every value of a repeated query key instead of only one.
    std::multimap<std::string, std::string> params;
    for (auto &param : http::readUrlEncoded(request.query))
        params.emplace(std::move(param.first), std::move(param.second));
    return toHttp(m_extract(params));
}

} // namespace transit
