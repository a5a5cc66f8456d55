#include "controller/controller.h"

void Controller::onPortExpiryTick() { }
