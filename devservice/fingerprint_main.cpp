// kavoli-fingerprint-browsers: stand-in for the local interfaces of the two fingerprint browsers.
#include "devservice/fingerprint_browsers.h"
#include "http/server.h"

#include <QCoreApplication>

#include <cstdio>

namespace {

// Each server has one lane of four threads that call the same handler, so one FingerprintBrowsers
// object answers several requests at once. Bodies are limited to 1 MiB, and request and write
// time-outs are 30 s.
std::unique_ptr<http::Server> serve(std::function<http::Response(const http::Request &)> handler)
{
    http::ServerOptions options;
    options.limits.maxBody = 1024 * 1024;
    options.requestTimeout = std::chrono::seconds(30);
    options.writeTimeout = std::chrono::seconds(30);
    http::Lane lane;
    lane.threads = 4;
    // The wrapper logs the method, path and status of every answer to stderr, which leaves stdout
    // for the listening line.
    lane.handler = [handler](const http::Request &req) {
        http::Response res = handler(req);
        std::fprintf(
            stderr, "fingerprint-browsers: %s %s -> %d\n", req.method.c_str(), req.path.c_str(), res.status);
        return res;
    };
    return std::make_unique<http::Server>(options, std::vector<http::Lane> { lane });
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    int bitPort = 54345;
    int adsPort = 50325;
    std::string bind = "127.0.0.1";
    // Arguments are read as option and value pairs, and unknown options are skipped. With the
    // program name counted, complete pairs give an odd total: "prog --bit-port" has two arguments
    // and fails the check below.
    for (int i = 1; i + 1 < args.size(); i += 2) {
        if (args[i] == QLatin1String("--bit-port"))
            bitPort = args[i + 1].toInt();
        else if (args[i] == QLatin1String("--ads-port"))
            adsPort = args[i + 1].toInt();
        else if (args[i] == QLatin1String("--bind"))
            bind = args[i + 1].toStdString();
    }
    // Exit code 2 means a usage error and exit code 1 means a listen failure.
    if (args.size() % 2 == 0 || bitPort < 0 || bitPort > 65535 || adsPort < 0 || adsPort > 65535) {
        std::fprintf(
            stderr, "usage: kavoli-fingerprint-browsers [--bit-port N] [--ads-port N] [--bind ADDRESS]\n");
        return 2;
    }
    devservice::FingerprintBrowsers browsers;
    auto bit = serve([&](const http::Request &req) { return browsers.handleBit(req); });
    auto ads = serve([&](const http::Request &req) { return browsers.handleAds(req); });
    std::string error;
    const int boundBit = bit->listen(bind, bitPort, error);
    // The second port is tried only after the first is bound, so error holds the first failure. A
    // result of zero or less means the bind failed.
    const int boundAds = boundBit > 0 ? ads->listen(bind, adsPort, error) : -1;
    if (boundBit <= 0 || boundAds <= 0) {
        std::fprintf(stderr, "cannot listen: %s\n", error.c_str());
        return 1;
    }
    // The printed ports are the ones listen returned.
    std::printf("kavoli-fingerprint-browsers listening: bit http://%s:%d ads http://%s:%d\n", bind.c_str(),
        boundBit, bind.c_str(), boundAds);
    // The flush sends the listening line to a parent process reading a pipe before the event loop
    // starts.
    std::fflush(stdout);
    // The servers start only after both are bound. app.exec then keeps the main thread in Qt's
    // event loop while they serve.
    bit->start();
    ads->start();
    return app.exec();
}
