#pragma once

#include <QCoroTask>

// Lets `task` run to its end with nobody waiting for it. A failure that
// escapes it is logged with `what`, never lost in silence.
void runDetached(QCoro::Task<> task, const char* what);
