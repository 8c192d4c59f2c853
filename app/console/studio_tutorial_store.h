#pragma once

#include <QCoroTask>
#include <QString>

namespace engine {
class Preferences;
}

// Whether the operator has finished (or skipped) the studio tour once.
class StudioTutorialStore {
public:
    static inline const QString kKey = QStringLiteral("studio_tutorial_v1_completed");

    explicit StudioTutorialStore(engine::Preferences& preferences) : preferences_(preferences) {}

    QCoro::Task<bool> isCompleted() const;
    QCoro::Task<> markCompleted();

private:
    engine::Preferences& preferences_;
};
