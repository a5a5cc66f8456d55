#pragma once

#include <string>

// The transit service's use of the shared scrambled text format and deployment values.
namespace transit {

// Scrambled with the deployment's file key.
std::string scramble(const std::string &plain);
// Empty when the text does not unscramble.
std::string unscramble(const std::string &text);

struct ServiceDefaults
{
    std::string apiBaseUrl;
    std::string signToken;
    std::string caCertificateFile;
};
ServiceDefaults serviceDefaults();

} // namespace transit
