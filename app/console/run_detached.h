#pragma once

#include <QCoroTask>

// Starts a task that nobody awaits. A failure is logged under `what`, never
// lost and never thrown into the event loop.
void runDetached(QCoro::Task<> task, const char* what);
