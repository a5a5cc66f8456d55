#include "controller/controller.h"

void Controller::replyReadyRead() { }

// Reply errors are handled when the reply finishes (replyReadyRead).
void Controller::slotError() { }
