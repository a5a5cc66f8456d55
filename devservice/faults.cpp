/*
 * Keeps the table of faults that tests register per path and that request handlers consume, plus a
 * prebuilt oversized reply. add validates a JSON request and replaces any fault on the same path.
 * take returns the fault for a path and counts down its remaining uses. clear empties the table.
 * One mutex guards the list, so handlers on several threads can call take while tests add or
 * clear.
 */
#include "devservice/faults.h"

namespace devservice {

namespace {

const QStringList kModes = { "delay", "drop", "notjson", "error", "http", "huge" };
constexpr int kMaxDelayMs = 600000;
constexpr int kMaxMsg = 1000;
constexpr int kMaxPath = 300;
constexpr int kMaxFaults = 100;
constexpr size_t kHugeBytes = 30u * 1024 * 1024;

} // namespace

bool FaultTable::add(const QJsonObject &request, QString *error)
{
    Fault f;
    f.path = request.value("path").toString();
    f.mode = request.value("mode").toString();
    f.ms = request.value("ms").toInt(0);
    f.code = request.value("code").toInt(0);
    f.msg = request.value("msg").toString();
    // An absent count means unlimited (-1). A count that is present but zero, negative or not a
    // number becomes 0 or less and is rejected below.
    f.count = request.contains("count") ? request.value("count").toInt(0) : -1;
    // The checks run in order and only the first failure is reported; ms and msg are checked for
    // every mode, code only for http.
    if (!f.path.startsWith('/') || f.path.size() > kMaxPath)
        *error = QStringLiteral("path must start with / and have at most 300 characters");
    else if (!kModes.contains(f.mode))
        *error = QStringLiteral("mode must be one of ") + kModes.join(',');
    else if (f.ms < 0 || f.ms > kMaxDelayMs)
        *error = QStringLiteral("ms must lie between 0 and 600000");
    else if (f.msg.size() > kMaxMsg)
        *error = QStringLiteral("msg is too long");
    else if (f.mode == QLatin1String("http") && (f.code < 100 || f.code > 599))
        *error = QStringLiteral("http mode needs a code between 100 and 599");
    else if (request.contains("count") && f.count < 1)
        *error = QStringLiteral("count must be at least 1");
    // error must be non-null and empty on entry, since a message left in it also makes add fail.
    if (!error->isEmpty())
        return false;
    std::lock_guard<std::mutex> lock(m_mutex);
    // The cap is checked before the same-path entry is removed, so a full table refuses even a
    // replacement.
    if (m_faults.size() >= kMaxFaults) {
        *error = QStringLiteral("too many faults; reset first");
        return false;
    }
    m_faults.erase(
        std::remove_if(m_faults.begin(), m_faults.end(), [&](const Fault &o) { return o.path == f.path; }),
        m_faults.end());
    m_faults.append(f);
    return true;
}

std::optional<Fault> FaultTable::take(const QString &path)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    for (int i = 0; i < m_faults.size(); ++i) {
        if (m_faults[i].path != path)
            continue;
        const Fault f = m_faults[i];
        // A count of -1 never reaches zero, so unlimited faults stay. A count of 2 serves two
        // requests: 2→1 keeps the entry, 1→0 removes it. The caller gets the copy taken before the
        // decrement.
        if (m_faults[i].count > 0 && --m_faults[i].count == 0)
            m_faults.removeAt(i);
        return f;
    }
    return std::nullopt;
}

void FaultTable::clear()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_faults.clear();
}

const std::string &hugeBody()
{
    // Built on first use by a thread-safe static initializer; every later call returns the same
    // string.
    static const std::string body = [] {
        std::string out = R"({"code":0,"msg":"success","data":[)";
        out.reserve(kHugeBytes + 1024);
        // Whole records are appended until the size reaches kHugeBytes, so the body ends a little
        // past 30 MiB. The extra 1024 bytes reserved cover that last record and the closing
        // brackets. Each record gets its own serial number from 10000000 + i, and the last part of
        // its ip cycles through 1 to 254.
        for (int i = 0; out.size() < kHugeBytes; ++i) {
            if (i > 0)
                out += ',';
            out += R"({"server":"127.0.0.1:1080","forward":"127.0.0.1:1080","country":"United States","code":"US",)"
                   R"("state":"Texas","city":"Dallas","postal":"75201","isp":"Comcast Cable","sn":"SN)"
                + std::to_string(10000000 + i) + R"(","ip":"203.0.113.)" + std::to_string(1 + i % 254)
                + R"(","unit":"USD 0.10 /IP","operator":"comcastcable","pool_tag":"residential"})";
        }
        out += "]}";
        return out;
    }();
    return body;
}

} // namespace devservice
