#pragma once

#include <QPointer>

// How a coroutine of a screen or panel reaches it after a wait: check gone()
// after every co_await and stop without touching the screen when it is gone.
template <class T>
class ScreenRef {
public:
    explicit ScreenRef(T* screen) : screen_(screen) {}
    bool gone() const { return screen_.isNull(); }
    T* operator->() const { return screen_.data(); }
    T* get() const { return screen_.data(); }

private:
    QPointer<T> screen_;
};
