/*
 * Header lookups by name, ignoring ASCII case: both scan the headers in arrival order, and header
 * returns the value of the first match.
 */
#include "http/message.h"

#include <algorithm>
#include <cctype>

namespace http {

bool equalsIgnoringCase(std::string_view a, std::string_view b)
{
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
        // Bytes go through unsigned char because tolower on a negative char is undefined.
        return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
    });
}

std::string Request::header(std::string_view name) const
{
    for (const Header &header : headers) {
        if (equalsIgnoringCase(header.name, name))
            return header.value;
    }
    return {};
}

bool Request::hasHeader(std::string_view name) const
{
    return std::any_of(headers.begin(), headers.end(),
        [name](const Header &header) { return equalsIgnoringCase(header.name, name); });
}

} // namespace http
