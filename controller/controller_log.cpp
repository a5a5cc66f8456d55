/*
 * Defines the controller and transit client logging categories.
 */
#include "controller/controller_log.h"

Q_LOGGING_CATEGORY(lcController, "kavoli.controller")
Q_LOGGING_CATEGORY(lcTransitClient, "kavoli.transit.client")
