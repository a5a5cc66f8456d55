#pragma once

#include "devservice/call.h"

#include <vector>

namespace devservice {

// Each API area contributes its rows; routes() is their union, looked up by exact path.
std::vector<Route> accountRoutes();
std::vector<Route> configRoutes();
std::vector<Route> messageRoutes();
std::vector<Route> lineRoutes();
std::vector<Route> staticRoutes();
std::vector<Route> transitRoutes();

const std::vector<Route> &routes();
const Route *findRoute(const QString &path);

} // namespace devservice
