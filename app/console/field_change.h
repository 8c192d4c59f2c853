#pragma once

#include <utility>

// Applies `change` to a copy of `fields` and keeps the copy only when it
// differs: true then, so that a part tells its listeners only of real changes.
template <class Fields, class Change>
bool applyFieldChange(Fields& fields, Change&& change) {
    Fields next = fields;
    std::forward<Change>(change)(next);
    if (next == fields) return false;
    fields = std::move(next);
    return true;
}
