// Form bodies our HTTP servers read: first line the Content-Type, the rest the body.
#include "http/form.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

// Splits the input at the first newline into the Content-Type and the body; without a newline the
// whole input is the type and the body is empty. For field forms, the field values together may
// never be longer than the body they come from.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::string_view input(reinterpret_cast<const char *>(data), size);
    const size_t newline = input.find('\n');
    const std::string_view type = input.substr(0, newline);
    const std::string_view body
        = newline == std::string_view::npos ? std::string_view() : input.substr(newline + 1);
    const http::Form form = http::readForm(type, body);
    size_t total = 0;
    for (const auto &field : form.fields)
        total += field.second.size();
    if (form.kind == http::Form::Kind::Fields && total > body.size())
        __builtin_trap();
    return 0;
}
