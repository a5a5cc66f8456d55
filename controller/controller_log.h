// Logging categories of the client, one per subsystem; the message handler prints them all alike.
#pragma once

#include <QLoggingCategory>

Q_DECLARE_LOGGING_CATEGORY(lcController)
Q_DECLARE_LOGGING_CATEGORY(lcTransitClient)
