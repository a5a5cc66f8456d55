/*
 * Defines the logging category lcUi, named "kavoli.ui", for UI code.
 */
#include "ui/ui_log.h"

Q_LOGGING_CATEGORY(lcUi, "kavoli.ui")
