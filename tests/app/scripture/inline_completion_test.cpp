#include "app/scripture/inline_completion.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using scripture::EntrySelection;

namespace {

EntrySelection caretAt(qsizetype at) { return {at, at}; }

TEST(InlineHintAfterEdit, Table) {
    struct Case {
        QString text;
        EntrySelection selection;
        bool grew;
        std::optional<QString> replacement;
        QString ghost;
    };
    const Case cases[] = {
        // A unique book is written out while typing forward at the end.
        {u"ge"_s, caretAt(2), true, u"Genesis "_s, u""_s},
        {u"jn 3:16"_s, caretAt(7), true, u"John 3:16"_s, u""_s},
        // Several books: only the ghost letters of the first.
        {u"jo"_s, caretAt(2), true, std::nullopt, u"shua"_s},
        // Deleting, a caret inside the text or a selection never replaces.
        {u"ge"_s, caretAt(2), false, std::nullopt, u"nesis"_s},
        {u"ge"_s, caretAt(1), true, std::nullopt, u"nesis"_s},
        {u"ge"_s, EntrySelection{0, 2}, true, std::nullopt, u"nesis"_s},
        // Nothing left to complete.
        {u"Genesis "_s, caretAt(8), true, std::nullopt, u""_s},
        {u"jn"_s, caretAt(2), false, std::nullopt, u""_s},
        {u"xyz"_s, caretAt(3), true, std::nullopt, u""_s},
        {u""_s, caretAt(0), false, std::nullopt, u""_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        const auto hint = scripture::inlineHintAfterEdit(c.text, c.selection, c.grew);
        EXPECT_EQ(hint.replacement, c.replacement);
        EXPECT_EQ(hint.ghost, c.ghost);
    }
}

TEST(TypedIntoCompletion, LettersThatFinishTheWrittenNameAddNothing) {
    struct Case {
        QString typed;
        QString completed;
        QString text;
        std::optional<QString> typedSoFar;
    };
    const Case cases[] = {
        {u"joh"_s, u"John "_s, u"John n"_s, u"john"_s},
        {u"john"_s, u"John "_s, u"John  "_s, u"john "_s},
        {u"1 co"_s, u"1 Corinthians "_s, u"1 Corinthians r"_s, u"1 cor"_s},
        // A blank after a name that was not finished is still the blank the
        // completion wrote.
        {u"psalm"_s, u"Psalms "_s, u"Psalms  "_s, u"psalm "_s},
        // Something new: the chapter, or letters the name does not go on with.
        {u"joh"_s, u"John "_s, u"John 3"_s, std::nullopt},
        {u"jn"_s, u"John "_s, u"John x"_s, std::nullopt},
        {u"joh"_s, u"John "_s, u"John "_s, std::nullopt},
        {u"joh"_s, u"John "_s, u"Joh"_s, std::nullopt},
        {u"jn 3:16"_s, u"John 3:16"_s, u"John 3:16 "_s, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        EXPECT_EQ(scripture::typedIntoCompletion(c.typed, c.completed, c.text), c.typedSoFar);
    }
}

TEST(InlineCompletionToAccept, Table) {
    struct Case {
        QString text;
        EntrySelection selection;
        bool requireCaretAtEnd;
        std::optional<QString> accepted;
    };
    const Case cases[] = {
        {u"jo"_s, caretAt(2), false, u"Joshua "_s},
        {u"jo"_s, caretAt(2), true, u"Joshua "_s},
        {u"jo"_s, caretAt(1), false, u"Joshua "_s},
        // The right arrow only completes from the end of the text.
        {u"jo"_s, caretAt(1), true, std::nullopt},
        {u"jo"_s, EntrySelection{2, 1}, true, std::nullopt},
        {u"jo"_s, EntrySelection{0, 2}, true, u"Joshua "_s},
        {u"1 cor 13"_s, caretAt(8), true, u"1 Corinthians 13"_s},
        {u"Genesis "_s, caretAt(8), false, std::nullopt},
        {u"xyz"_s, caretAt(3), false, std::nullopt},
        {u""_s, caretAt(0), false, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        EXPECT_EQ(scripture::inlineCompletionToAccept(c.text, c.selection, c.requireCaretAtEnd),
                  c.accepted);
    }
}

}  // namespace
