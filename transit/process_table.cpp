#include "transit/process_table.h"

#include <cstdlib>
#include <cstring>

namespace transit {

namespace {
const char kPasswordPrefix[] = "-pwd=";
}

int hidePasswordArguments(int argc, char **argv)
{
    if (argc < 1 || !argv || !argv[0])
        return 0;
    const size_t prefixLength = sizeof kPasswordPrefix - 1;
    const auto isPassword
        = [&](const char *argument) { return std::strncmp(argument, kPasswordPrefix, prefixLength) == 0; };
    // The kernel lays the arguments out back to back; argv pointing anywhere else is not that area.
    char *const areaStart = argv[0];
    char *areaEnd = areaStart;
    int passwords = 0;
    for (int i = 0; i < argc; ++i) {
        if (argv[i] != areaEnd)
            return 0;
        const size_t length = std::strlen(argv[i]);
        if (isPassword(argv[i]) && length > prefixLength)
            ++passwords;
        areaEnd += length + 1;
    }
    if (passwords == 0)
        return 0;
    const size_t areaSize = size_t(areaEnd - areaStart);
    char *const copy = static_cast<char *>(std::malloc(areaSize)); // lives as long as argv
    if (!copy)
        return 0;
    std::memcpy(copy, areaStart, areaSize);
    char *out = areaStart;
    for (int i = 0; i < argc; ++i) {
        char *const argument = copy + (argv[i] - areaStart);
        argv[i] = argument;
        const size_t length = isPassword(argument) ? prefixLength : std::strlen(argument);
        if (i > 0)
            *out++ = ' ';
        std::memcpy(out, argument, length);
        out += length;
    }
    // At least one password byte was dropped, so the text ends before the area's last byte. The kernel
    // shows the area up to the first NUL when that last byte is not a NUL.
    std::memset(out, 0, size_t(areaEnd - out));
    areaEnd[-1] = ' ';
    return passwords;
}

} // namespace transit
