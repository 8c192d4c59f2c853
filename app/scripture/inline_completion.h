#pragma once

#include <QString>
#include <optional>

// What the scripture entry does with the book completion while the operator
// types; the panel only writes the outcome into its field.
namespace scripture {

struct EntrySelection {
    qsizetype base = 0;
    qsizetype extent = 0;
};

struct InlineHint {
    // The text the entry is replaced by, caret collapsed at its end; nothing
    // leaves the entry as typed.
    std::optional<QString> replacement;
    // Ghost letters drawn after the typed text.
    QString ghost;
};

// After an operator edit. `grew` is whether the text is at least as long as
// at the previous edit: a unique book is written out only while typing
// forward at the end of the text, never while deleting.
InlineHint inlineHintAfterEdit(const QString& text, EntrySelection selection, bool grew);

// After the entry was written out as `completed` from the letters the
// operator had typed (`typed`), typing on at the end may only finish the name
// the completion already wrote: "joh" became "John ", and the "n" and the
// blank that follow add nothing. Gives everything typed so far when `text` is
// `completed` followed by such letters, and nothing once the operator types
// something new.
std::optional<QString> typedIntoCompletion(const QString& typed, const QString& completed,
                                           const QString& text);

// On a completion key: the completed text, taking the first of several
// matches, or nothing when the key should do what it usually does.
std::optional<QString> inlineCompletionToAccept(const QString& text, EntrySelection selection,
                                                bool requireCaretAtEnd);

}  // namespace scripture
