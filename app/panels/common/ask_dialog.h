#pragma once

#include "app/console/question.h"

#include <QCoroTask>

class QWidget;

// Asks over `parent`'s window and answers whether the operator chose yes.
// Cancel, Escape, closing the dialog or its window going away all answer no.
// The dialog lives until its answer has been read: a dialog deleted on close
// would take its queued answer with it, and the waiting task would never go on.
QCoro::Task<bool> askQuestion(QWidget* parent, Question question);
