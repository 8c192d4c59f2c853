/*
 * Turns inferBookCompletion's result into what the scripture entry does after an edit, after
 * typing on past an automatic completion, and on a completion key.
 */
#include "app/scripture/inline_completion.h"

#include "app/scripture/books.h"

namespace scripture {

InlineHint inlineHintAfterEdit(const QString& text, EntrySelection selection, bool grew) {
    const auto completion = inferBookCompletion(text);
    const bool caretAtEnd = selection.base == text.size() && selection.extent == text.size();
    // The name is written out only when the text grew, exactly one book matches, the write-out
    // changes the text and the caret is collapsed at the end: "joh" becomes "John ".
    if (grew && completion && completion->isUnique && completion->completedQuery != text &&
        caretAtEnd)
        return {completion->completedQuery, {}};
    if (!completion || completion->completedQuery == text) return {};
    return {std::nullopt, completion->suffix};
}

std::optional<QString> typedIntoCompletion(const QString& typed, const QString& completed,
                                           const QString& text) {
    if (text.size() <= completed.size() || !text.startsWith(completed)) return std::nullopt;
    const QString extra = text.mid(completed.size());
    const QString all = typed + extra;
    const bool blankAfterName = completed.endsWith(QLatin1Char(' ')) && extra.trimmed().isEmpty();
    // Example: after typing "joh" completed to "John ", the text "John n" gives extra "n". The
    // combined "john" is a case-insensitive prefix of "John ", so "john" is returned. The text
    // "John x" returns nothing.
    if (blankAfterName || completed.startsWith(all, Qt::CaseInsensitive)) return all;
    return std::nullopt;
}

std::optional<QString> inlineCompletionToAccept(const QString& text, EntrySelection selection,
                                                bool requireCaretAtEnd) {
    if (requireCaretAtEnd && selection.extent != text.size()) return std::nullopt;
    const auto completion = inferBookCompletion(text);
    if (!completion || completion->completedQuery == text) return std::nullopt;
    return completion->completedQuery;
}

}  // namespace scripture
