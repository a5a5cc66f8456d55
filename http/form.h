#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

// Form fields of a request body: multipart/form-data and application/x-www-form-urlencoded.
// cpp-httplib 0.11 refuses a form without parts, which is what QHttpMultiPart sends for a request without
// fields, so our servers read forms with this reader.
namespace http {

using FormFields = std::vector<std::pair<std::string, std::string>>; // name, value; in body order

struct Form
{
    enum class Kind {
        Fields, // a form (an empty body counts as a form without fields)
        NotAForm, // a body of another type: the caller reads it itself
        Malformed, // claims to be a form but is not a complete, well-formed one
    };
    Kind kind = Kind::Fields;
    FormFields fields;
};

Form readForm(std::string_view contentType, std::string_view body);

// "a=1&b=x+y%21": pairs decoded; an invalid escape stays as it is.
FormFields readUrlEncoded(std::string_view text);
std::string percentDecode(std::string_view text, bool plusIsSpace);

// The boundary parameter of a multipart content type, unquoted; empty when it has none.
std::string multipartBoundary(std::string_view contentType);

} // namespace http
