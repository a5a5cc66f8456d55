/*
 * Joins every area's route rows once, on first use, into one static table; findRoute scans it in
 * order and returns the first exact path match, a pointer that stays valid for the program's
 * lifetime.
 */
#include "devservice/routes.h"

namespace devservice {

const std::vector<Route> &routes()
{
    static const std::vector<Route> all = [] {
        std::vector<Route> out;
        for (auto part :
            { accountRoutes, configRoutes, messageRoutes, lineRoutes, staticRoutes, transitRoutes }) {
            const std::vector<Route> rows = part();
            out.insert(out.end(), rows.begin(), rows.end());
        }
        return out;
    }();
    return all;
}

const Route *findRoute(const QString &path)
{
    for (const Route &r : routes()) {
        if (path == QLatin1String(r.path))
            return &r;
    }
    return nullptr;
}

} // namespace devservice
