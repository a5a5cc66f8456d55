// Control requests and extraction input from arbitrary bytes. The first line is the path, each further
// line "name=value" a field; the same bytes also go through the extraction query, the line-list answer
// parser and the unscrambler.
#include "transit/control.h"
#include "transit/extraction.h"
#include "transit/scramble.h"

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

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::string input(reinterpret_cast<const char *>(data), size);
    transit::ControlRequest request;
    request.fromLoopback = true;
    std::multimap<std::string, std::string> query;
    size_t start = 0;
    bool first = true;
    while (start <= input.size()) {
        size_t end = input.find('\n', start);
        if (end == std::string::npos)
            end = input.size();
        const std::string line = input.substr(start, end - start);
        if (first) {
            request.path = line;
            first = false;
        } else {
            const size_t eq = line.find('=');
            const std::string name = line.substr(0, eq);
            const std::string value = eq == std::string::npos ? std::string() : line.substr(eq + 1);
            request.fields.emplace(name, value);
            query.emplace(name, value);
        }
        start = end + 1;
    }
    Actions actions;
    transit::handleControl(request, actions);
    transit::ExtractionQuery parsed;
    transit::parseExtractionQuery(query, 10000, parsed);
    std::vector<transit::Line> lines;
    transit::parseLineList(input, actions.domain(), lines);
    transit::unscramble(input);
    return 0;
}
