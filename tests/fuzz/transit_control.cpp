// Whole HTTP requests to the transit service's API port, as a connection delivers them: the bytes go
// through the request reader in pieces and each complete request through the control interface (or the
// extraction query); the same bytes also go through the line-list answer parser and the unscrambler.
#include "http/form.h"
#include "http/request_reader.h"
#include "transit/control.h"
#include "transit/extraction.h"
#include "transit/scramble.h"

#include <algorithm>
#include <cstdint>
#include <string>

namespace {

class Actions : public transit::ControlActions
{
public:
    transit::ServiceStatus status() const override
    {
        return { 8890, 10000, 30, "127.0.0.1", 0, { { 10001, "x", "normal", 1 } } };
    }
    std::string bind(int, const transit::Line &) override { return {}; }
    std::string release(int) override { return {}; }
    void releaseAll() override { }
    void restart(const std::string &, const std::string &, const std::string &) override { }
    void requestStop() override { }
    void setDomain(const std::string &value) override { m_domain = value; }
    std::string domain() const override { return m_domain; }
    int apiPort() const override { return 8890; }

private:
    std::string m_domain = "proxy.kavoli.test";
};

void serve(http::Request request, const http::Limits &limits, Actions &actions)
{
    if (request.body.size() > limits.maxBody || request.headers.size() > limits.maxHeaders)
        __builtin_trap();
    request.remoteAddress = "127.0.0.1";
    request.localAddress = "127.0.0.1";
    request.localPort = 8890;
    if (request.path != "/v1/ips") {
        transit::answerControlRequest(request, actions.apiPort(), actions);
        return;
    }
    std::multimap<std::string, std::string> params;
    for (auto &param : http::readUrlEncoded(request.query))
        params.emplace(std::move(param.first), std::move(param.second));
    transit::ExtractionQuery parsed;
    transit::parseExtractionQuery(params, 10000, parsed);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::string input(reinterpret_cast<const char *>(data), size);
    Actions actions;
    http::Limits limits;
    http::RequestReader reader(limits);
    // The piece size follows the first byte, so requests are tried split at every point.
    const size_t piece = size == 0 ? 1 : 1 + data[0] % 97;
    for (size_t at = 0; at < size && reader.status() != http::RequestReader::Status::Refused; at += piece) {
        reader.feed(input.data() + at, std::min(piece, size - at));
        while (reader.status() == http::RequestReader::Status::Complete)
            serve(reader.take(), limits, actions);
    }
    std::vector<transit::Line> lines;
    transit::parseLineList(input, actions.domain(), lines);
    transit::unscramble(input);
    return 0;
}
