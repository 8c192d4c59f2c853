#pragma once

#include <QCoroTask>

// Starts `task` without waiting for it; a failure that escapes it is logged
// with `what`, never lost silently.
void runDetached(QCoro::Task<> task, const char* what);
