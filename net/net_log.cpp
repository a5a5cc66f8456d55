/*
 * Defines the lcNet logging category, so the network code's warnings can be filtered through
 * QLoggingCategory rules.
 */
#include "net/net_log.h"

Q_LOGGING_CATEGORY(lcNet, "kavoli.net")
