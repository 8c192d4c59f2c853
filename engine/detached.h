#pragma once

#include <QCoroTask>

#include <exception>

namespace engine {

// Starts `task` without waiting for it; a failure that escapes it is logged
// with `what`, never lost silently.
void runDetached(QCoro::Task<> task, const char* what);

// Logs "`what` failed: …" with the failure's own words.
void logFailure(const char* what, std::exception_ptr failure);

}  // namespace engine
