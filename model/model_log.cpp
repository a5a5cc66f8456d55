/*
 * Defines the lcModel logging category that the model code writes to.
 */
#include "model/model_log.h"

Q_LOGGING_CATEGORY(lcModel, "kavoli.model")
