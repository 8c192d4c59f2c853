/*
 * Wraps text at word boundaries, or anywhere if a word is too long, into lines of the given pixel
 * width with QTextLayout. When text is left over, the last kept line is replaced by an elided
 * ending.
 */
#include "app/panels/common/text_fit.h"

#include <QFontMetrics>
#include <QTextLayout>

QStringList fitLines(const QString& text, const QFont& font, int width, int maxLines) {
    QStringList lines;
    if (text.isEmpty() || maxLines <= 0) return lines;
    QString laidOut = text;
    // QTextLayout breaks a line at each QChar::LineSeparator, so newlines start new lines; the
    // separators are stripped from each line's text below.
    laidOut.replace(QLatin1Char('\n'), QChar::LineSeparator);
    QTextLayout layout(laidOut, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    int lastStart = 0;
    bool more = false;
    for (;;) {
        QTextLine line = layout.createLine();
        if (!line.isValid()) break;
        // A valid line past maxLines is how leftover text is detected.
        if (lines.size() == maxLines) {
            more = true;
            break;
        }
        line.setLineWidth(width);
        lastStart = line.textStart();
        lines << laidOut.mid(line.textStart(), line.textLength()).remove(QChar::LineSeparator);
    }
    layout.endLayout();
    if (more) {
        // The rest runs from the last kept line's start, so that line and everything after it are
        // elided into one width.
        QString rest = laidOut.mid(lastStart);
        rest.replace(QChar::LineSeparator, QLatin1Char(' '));
        const QFontMetrics metrics(font);
        const QString cut = metrics.elidedText(rest, Qt::ElideRight, width);
        // A short last line (it ended at a line break) still says more follows.
        lines.last() =
            cut != rest ? cut
                        : metrics.elidedText(lines.last() + QChar(0x2026), Qt::ElideRight, width);
    }
    return lines;
}
