/*
 * Keeps the tour-completed flag in preferences; an unset flag reads as not completed.
 */
#include "app/console/studio_tutorial_store.h"

#include "engine/facilities/preferences.h"

QCoro::Task<bool> StudioTutorialStore::isCompleted() const {
    co_return preferences_.getBool(kKey).value_or(false);
}

QCoro::Task<> StudioTutorialStore::markCompleted() {
    preferences_.setBool(kKey, true);
    co_return;
}
