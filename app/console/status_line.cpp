/*
 * Each setter builds a whole Fields and apply stores it, emitting changed only when something
 * differs, so repeating a value stays silent.
 */
#include "app/console/status_line.h"

void StatusLine::apply(Fields next) {
    if (next == f_) return;
    f_ = std::move(next);
    emit changed();
}

void StatusLine::setStatus(QString status) { apply({f_.error, std::move(status)}); }

void StatusLine::setError(std::optional<QString> error) { apply({std::move(error), f_.status}); }

void StatusLine::say(QString status) { apply({std::nullopt, std::move(status)}); }

void StatusLine::set(std::optional<QString> error, QString status) { apply({std::move(error), std::move(status)}); }
