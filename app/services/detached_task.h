#pragma once

#include <QCoroTask>

// Starts `task` without waiting for it; a failure that escapes it is logged
// with `what`, never lost in silence.
void runDetached(QCoro::Task<> task, const char* what);
