#pragma once

#include <QCoroTask>

class QDialog;

// Waits until `dialog` finishes or is destroyed, whichever comes first, and
// gives its result (Rejected when it went without finishing). Resumes from
// the event loop, never inside the dialog's own signal or destruction, so a
// dialog deleted on close cannot leave the waiting task behind.
QCoro::Task<int> dialogClosed(QDialog* dialog);
