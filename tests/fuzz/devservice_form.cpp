// Form bodies the local service reads itself: first line the Content-Type, the rest the body.
#include "devservice/multipart.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray input = QByteArray::fromRawData(reinterpret_cast<const char *>(data), int(size));
    const int newline = input.indexOf('\n');
    const QByteArray type = newline < 0 ? input : input.left(newline);
    const QByteArray body = newline < 0 ? QByteArray() : input.mid(newline + 1);
    const auto fields = devservice::parseMultipart(body, type);
    if (fields) {
        for (const auto &f : *fields) {
            if (f.second.size() > body.size())
                __builtin_trap();
        }
    }
    return 0;
}
