#pragma once

#include <QString>
#include <QStringView>
#include <optional>

// Small text rules shared by the typed and the spoken grammar, so that both
// agree on what a blank and a number are.
namespace scripture::lex {

// Unicode white space (no-break and ideographic spaces, line separators ...).
inline bool isBlank(QChar c) { return c.isSpace(); }

// ASCII digits only: other scripts' digits are not part of a reference.
inline bool isDigit(QChar c) { return c >= u'0' && c <= u'9'; }

// Every run of blanks turned into one plain space; the ends are left as they are.
QString collapseBlanks(QStringView text);

// A run of ASCII digits read as a 64-bit integer; nothing for anything else,
// including a run too long to fit.
std::optional<qint64> readDecimal(QStringView digits);

}  // namespace scripture::lex
