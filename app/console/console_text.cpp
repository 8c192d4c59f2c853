/*
 * Turns counts, durations and failures into the console's wording: plural suffixes, on-air clocks,
 * mixer alert detection, failure text without its prefix, microphone failure text, and an
 * extension for picked-file copies. Each function keeps no state. failureSentence is failureText
 * followed by prefix stripping.
 */
#include "app/console/console_text.h"

#include "app/services/failure_text.h"

#include <QRegularExpression>

namespace consoletext {

QString pluralS(qsizetype count) { return count == 1 ? QString() : QStringLiteral("s"); }

QString clock(std::chrono::milliseconds elapsed) {
    // duration_cast drops any part of a second. For example, 3729 s gives hours 1, minutes 3729/60
    // = 62, then 62 % 60 = 2, and seconds 9, so the result is "1:02:09".
    const qint64 total = std::chrono::duration_cast<std::chrono::seconds>(elapsed).count();
    const qint64 hours = total / 3600;
    const qint64 minutes = total / 60 % 60;
    const qint64 seconds = total % 60;
    const auto two = [](qint64 v) { return QStringLiteral("%1").arg(v, 2, 10, QLatin1Char('0')); };
    // Under an hour the minutes are padded to two digits as well, so 247 s gives "04:07".
    if (hours < 1) return two(minutes) + QLatin1Char(':') + two(seconds);
    return QString::number(hours) + QLatin1Char(':') + two(minutes) + QLatin1Char(':') + two(seconds);
}

bool isMixerOperatorAlert(const QString& text) {
    // Judged by the mixer's own words: a quoted title ("Unfailing Love") is
    // the operator's, not an alert.
    static const QRegularExpression quoted(QStringLiteral("“[^”]*”"));
    // Only curly-quoted spans are removed, and matching is by substring. A word like "unfailing"
    // outside quotes still counts as an alert.
    const QString lower = QString(text).remove(quoted).toLower();
    for (const char* word : {"fail", "could not", "not found", "permission", "denied", "unavailable"})
        if (lower.contains(QLatin1String(word))) return true;
    return false;
}

QString withoutExceptionPrefix(QString text) {
    static const QString prefix = QStringLiteral("Exception: ");
    // Only one leading prefix is taken off, so "Exception: Exception: x" keeps the second one.
    if (text.startsWith(prefix)) text.remove(0, prefix.size());
    return text;
}

QString failureSentence(std::exception_ptr failure) { return withoutExceptionPrefix(failureText(failure)); }

QString micFailure(QString text) {
    static const QString opening = QStringLiteral("PlatformException(input, ");
    // The opening frame is removed wherever it occurs in the text. Then the first "Exception: "
    // (11 characters) is removed, also wherever it occurs.
    if (const auto at = text.indexOf(opening); at >= 0) text.remove(at, opening.size());
    if (const auto at = text.indexOf(QLatin1String("Exception: ")); at >= 0) text.remove(at, 11);
    static const QRegularExpression nullTail(QStringLiteral(", null, null\\)$"));
    static const QRegularExpression closing(QStringLiteral("\\)$"));
    // The null tail goes first, then one trailing ")" if any is left. For example,
    // "PlatformException(input, Busy, detail)" becomes "Busy, detail".
    text.remove(nullTail);
    text.remove(closing);
    return text;
}

QString pickedCopyExtension(const QString& name) {
    const auto dot = name.lastIndexOf(QLatin1Char('.'));
    // "clip.tar.gz" gives "gz", "README" gives "README", and "name." gives an empty string, which
    // becomes "bin".
    QString extension = dot < 0 ? name : name.mid(dot + 1);
    // The copy stays in the temporary folder whatever the name holds.
    extension.replace(QLatin1Char('/'), QLatin1Char('_')).replace(QLatin1Char('\\'), QLatin1Char('_'));
    return extension.isEmpty() ? QStringLiteral("bin") : extension;
}

}  // namespace consoletext
