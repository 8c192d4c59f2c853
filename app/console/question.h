#pragma once

#include <QCoroTask>
#include <QString>

#include <functional>

// A question with two answers that a state object puts to the operator; the
// widgets show it (askQuestion) and answer whether yes was chosen.
struct Question {
    // Names the dialog "{name}-dialog" and its buttons "{name}-confirm" and
    // "{name}-cancel", for automation and tests.
    QString name;
    QString title;
    QString text;
    QString yes;
    QString no = QStringLiteral("Cancel");
};

// How a state object asks; without one nothing that needs an answer is done.
using Ask = std::function<QCoro::Task<bool>(Question)>;
