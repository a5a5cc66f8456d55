/*
 * Defines the logging category lcWorker, named "kavoli.worker", for worker threads.
 */
#include "worker/worker_log.h"

Q_LOGGING_CATEGORY(lcWorker, "kavoli.worker")
