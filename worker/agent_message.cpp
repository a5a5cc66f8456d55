/*
 * Turns one agent message text into a list of reports. The text is parsed as a JSON object for its
 * "state" and "ApiForward" fields. Acknowledgements are found by plain substring tests on the raw
 * text, so they fire even when the text is no JSON. A text that fails to parse gives an empty
 * object and no state report. Keep-alives are cut off before any test.
 */
#include "worker/agent_message.h"

#include <QJsonDocument>
#include <QJsonValue>

namespace {

using Kind = AgentReport::Kind;

// Texts whose presence acknowledges a list change, with their code; the first four carry their outcome as
// the word "true" anywhere in the text.
struct Acknowledgement
{
    const char *marker;
    int code;
    bool outcomeInText;
};
const Acknowledgement kAcknowledgements[] = {
    { "startdomainflag", 2022, true },
    { "startappflag", 2023, true },
    { "ChangedomainWB", 2028, true },
    { "ChangeProWB", 2029, true },
    { "addDomainOK", 2024, false },
    { "delDomainOK", 2025, false },
    { "addAppProcess", 2026, false },
    { "addDelProcess", 2027, false },
    { "ChangePort", 2030, false },
};

// Builds a report with code 0 and no forward object; callers set those afterwards where needed.
AgentReport report(Kind kind, bool success = false, const QString &text = QString())
{
    AgentReport r;
    r.kind = kind;
    r.success = success;
    r.text = text;
    return r;
}

void readState(const QJsonObject &object, QVector<AgentReport> &reports)
{
    const QString state = object.value(QLatin1String("state")).toString();
    // The state can equal only one of these words, so each message gives at most one state report.
    if (state == QLatin1String("runOK"))
        reports.append(report(Kind::SpeedResult, true));
    else if (state == QLatin1String("runerror"))
        reports.append(report(Kind::SpeedResult, false));
    // A port sent as a number reads as empty, as the agent's own clients expect.
    if (state == QLatin1String("listenPort"))
        reports.append(report(Kind::ListenPort, false, object.value(QLatin1String("Port")).toString()));
    if (state == QLatin1String("addProcessOK"))
        reports.append(report(Kind::ProgramAdded));
    if (state == QLatin1String("delProcess"))
        reports.append(report(Kind::ProgramDeleted, false, object.value(QLatin1String("OK")).toString()));
    if (state == QLatin1String("exitOK"))
        reports.append(report(Kind::AgentExited));
}

bool isBinding(const QJsonObject &forward)
{
    // Both fields must be non-empty strings; a port sent as a number fails the test.
    return !forward.value(QLatin1String("bind_ip")).toString().isEmpty()
        && !forward.value(QLatin1String("port")).toString().isEmpty();
}

} // namespace

QByteArray agentDatagramText(const QByteArray &datagram)
{
    const QByteArray text = datagram.left(kAgentDatagramLimit);
    const int zero = text.indexOf('\0');
    // For example, bytes "ab", a zero byte, then "cd" give "ab"; with no zero byte, the first 511
    // bytes are kept.
    return zero < 0 ? text : text.left(zero);
}

QVector<AgentReport> readAgentMessage(const QByteArray &text)
{
    QVector<AgentReport> reports;
    if (text.contains("keeplive"))
        return reports;
    const QJsonObject object = QJsonDocument::fromJson(text).object();
    readState(object, reports);
    for (const Acknowledgement &row : kAcknowledgements) {
        if (!text.contains(row.marker))
            continue;
        // For example, a text containing "startdomainflag" and "false" but not "true" gives a
        // failed acknowledgement with code 2022, while any text containing "addDomainOK" gives a
        // successful one with code 2024.
        AgentReport r = report(Kind::ListAcknowledged, row.outcomeInText ? text.contains("true") : true);
        r.code = row.code;
        reports.append(r);
    }
    const QJsonObject forward = object.value(QLatin1String("ApiForward")).toObject();
    if (text.contains("ApiForward") && isBinding(forward)) {
        AgentReport r = report(Kind::ApiForward, true);
        r.forward = forward;
        reports.append(r);
    }
    return reports;
}
