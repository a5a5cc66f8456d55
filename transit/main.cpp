#include "transit/log.h"
#include "transit/scramble.h"
#include "transit/settings.h"
#include "transit/transit_service.h"

#include <QCoreApplication>

#include <csignal>
#include <cstdio>
#include <pthread.h>
#include <thread>

// proxyTamselS5 -api_port=N -user=NAME -pwd=PASSWORD -proxy_port_start=N -proxy_port_num=N -intranet_ip=IP
//               [-session=ID] [-tcpport=127.0.0.1:PORT]
int main(int argc, char **argv)
{
    transit::ParseResult parsed = transit::parseArguments(argc, argv);
    transit::scrubPasswordArguments(argc, argv);
    if (!parsed.settings) {
        std::fprintf(stderr, "proxyTamselS5: %s\n", parsed.error.c_str());
        return 2;
    }
    // Lets the deployment values find the install folder's settings file.
    QCoreApplication application(argc, argv);
    transit::TransitSettings settings = *parsed.settings;
    settings.apiBaseUrl = transit::serviceDefaults().apiBaseUrl;
    transit::applyEnvironment(settings);

    // Termination stopSignals are taken by one thread and turned into an orderly stop.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    sigaddset(&stopSignals, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

    transit::TransitService service(settings);
    const std::string error = service.start();
    if (!error.empty()) {
        transit::logLine("not started: " + error);
        return 1;
    }
    std::thread([&service, stopSignals] {
        sigset_t wanted = stopSignals;
        sigdelset(&wanted, SIGPIPE);
        int received = 0;
        sigwait(&wanted, &received);
        service.requestStop();
    }).detach();
    service.waitForStopRequest();
    service.stop();
    return 0;
}
