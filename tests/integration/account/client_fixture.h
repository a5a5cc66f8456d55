#pragma once

#include "dev_service.h" // tests/support

#include <QStringList>
#include <QTemporaryDir>

class Controller;

// One Controller per test executable, pointed at a local service through the deployment variables
// and living in a throw-away home folder.
struct ClientFixture
{
    DevService service;
    QTemporaryDir home;
    Controller *controller = nullptr;

    // Starts the service (with serviceArgs, e.g. {"--seed", file}) and creates the Controller; the watchdog
    // is shortened to `timeoutMs`.
    bool setUp(int timeoutMs = 1500, const QStringList &serviceArgs = {});
    bool signIn();
};
