// Datagrams on the agent channel come from any program on the machine: the text cut, the message table
// and the signals the channel job emits for them must hold up to anything.
#include "worker/agent_message.h"
#include "worker/thread.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray datagram(reinterpret_cast<const char *>(data), int(size));
    const QByteArray text = agentDatagramText(datagram);
    if (text.size() > kAgentDatagramLimit || text.contains('\0'))
        std::abort();
    for (const AgentReport &report : readAgentMessage(text)) {
        if (report.kind == AgentReport::Kind::ListAcknowledged && (report.code < 2022 || report.code > 2030))
            std::abort();
    }
    static Thread channel(2);
    channel.handleAgentText(text);
    return 0;
}
