#include "transit/log.h"
#include "transit/scramble.h"
#include "transit/settings.h"
#include "transit/transit_service.h"

#include <QCoreApplication>

#include <csignal>
#include <cstdio>
#include <pthread.h>
#include <thread>

// The program form: main.cpp is only a launcher that hides the password and then calls this.
// Exit codes: 0 after a stop, 1 when the service could not start, 2 for invalid arguments.
extern "C" __attribute__((visibility("default"))) int RunTransitProgram(int argc, char **argv)
{
    const transit::ParseResult parsed = transit::parseArguments(argc, argv);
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
