/*
 * Prepares one test process against the local service: setUp starts it, points the client's
 * deployment variables and home folders at it, then fetches the Controller singleton. signIn
 * drives that Controller, so it works only after setUp returned true.
 */
#include "client_fixture.h"

#include "controller/controller.h"

#include <QSignalSpy>
#include <QStandardPaths>

bool ClientFixture::setUp(int timeoutMs, const QStringList &serviceArgs)
{
    if (!home.isValid() || !service.start(serviceArgs))
        return false;
    // Every variable is set before Controller::getInstance is first called below, so the
    // Controller is created with the service's address and the temporary home already in place.
    qputenv("HOME", home.path().toUtf8());
    qputenv("XDG_DATA_HOME", (home.path() + "/.local/share").toUtf8());
    qputenv("KAVOLI_API_BASE", service.baseUrl().toUtf8());
    qputenv("KAVOLI_DOWNLOAD_BASE", service.baseUrl().toUtf8());
    qputenv("KAVOLI_RESOURCE_BASE", service.baseUrl().toUtf8());
    qputenv("KAVOLI_WEB_BASE", service.baseUrl().toUtf8());
    qputenv("KAVOLI_REQUEST_TIMEOUT_MS", QByteArray::number(timeoutMs));
    QStandardPaths::setTestModeEnabled(true);
    controller = Controller::getInstance();
    return controller != nullptr;
}

bool ClientFixture::signIn()
{
    QSignalSpy status(controller, &Controller::loginStatus);
    controller->login(QStringLiteral("demo@kavoli.test"), QStringLiteral("demo1234"));
    // Sign-in counts only if loginStatus arrives within ten seconds and its first argument is
    // true.
    return status.wait(10000) && status.first().at(0).toBool();
}
