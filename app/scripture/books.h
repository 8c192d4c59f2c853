#pragma once

#include <QHash>
#include <QString>
#include <QStringList>
#include <QStringView>
#include <optional>

namespace scripture {

// Abbreviations and other spellings operators type, by lower-case key, to the
// canonical name. Keys are compared after normalizeBookToken, as they are or
// with the spaces removed.
const QHash<QString, QString>& bookAliases();

// Lower case, trimmed, full stops deleted, blanks collapsed, and a leading
// roman numeral ("ii kings") or ordinal ("1st john") turned into its digit.
QString normalizeBookToken(QStringView token);

// Every canonical book the token can name, without duplicates: the alias hit
// first, then the other matches in canon order. Empty for a blank token.
QStringList matchBooks(QStringView token);

// A typed query cut into its book part and the rest that starts at the first
// digit group, with the blanks between them kept as typed.
struct ScriptureQuerySplit {
    QString bookToken;
    // Nothing when the query has neither a digit group nor a trailing blank.
    std::optional<QString> rest;
    QString separator;

    bool operator==(const ScriptureQuerySplit&) const = default;
};

ScriptureQuerySplit splitScriptureQuery(QStringView query);

struct BookCompletion {
    // Exactly one book matches the typed book token.
    bool isUnique = false;
    // The letters that would finish the typed token as the first match's
    // name; empty when that name does not start with the token.
    QString suffix;
    // The query with its book token written out as the first match.
    QString completedQuery;

    bool operator==(const BookCompletion&) const = default;
};

// Nothing when the query has no book part or the book part matches no book.
std::optional<BookCompletion> inferBookCompletion(QStringView query);

}  // namespace scripture
