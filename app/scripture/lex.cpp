/*
 * Implements the blank-collapsing and decimal-reading rules that both grammars share.
 */
#include "app/scripture/lex.h"

#include <limits>

namespace scripture::lex {

QString collapseBlanks(QStringView text) {
    QString out;
    out.reserve(text.size());
    bool inBlanks = false;
    for (QChar c : text) {
        const bool blank = isBlank(c);
        if (!blank) out.append(c);
        else if (!inBlanks) out.append(u' ');
        inBlanks = blank;
    }
    return out;
}

std::optional<qint64> readDecimal(QStringView digits) {
    if (digits.isEmpty()) return std::nullopt;
    constexpr qint64 max = std::numeric_limits<qint64>::max();
    qint64 value = 0;
    for (QChar c : digits) {
        if (!isDigit(c)) return std::nullopt;
        const int d = c.unicode() - u'0';
        // Checked before multiplying, so the arithmetic never overflows: 9223372036854775807 is
        // read, and one more than that is rejected.
        if (value > (max - d) / 10) return std::nullopt;
        value = value * 10 + d;
    }
    return value;
}

}  // namespace scripture::lex
