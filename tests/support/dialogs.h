#pragma once

#include <QString>

#include <chrono>
#include <memory>

namespace testsupport {

// Answers a dialog the way a person does: once the dialog named `name` is
// shown, its button labelled `button` is clicked from the running event loop,
// not from the test's own code. The result turns true once it has clicked.
// A test that clicks from its body lets queued work run before the dialog's
// deferred deletion, and so can hide a dialog whose answer never arrives.
std::shared_ptr<bool> answerDialog(const QString& name, const QString& button,
                                   std::chrono::milliseconds limit = std::chrono::seconds(10));

}  // namespace testsupport
