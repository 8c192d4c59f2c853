#pragma once

#include <QFont>
#include <QString>
#include <QStringList>

// `text` wrapped at words into lines of at most `width` pixels, at most
// `maxLines` of them, the last cut with an ellipsis when text is left over.
// Line breaks in the text are kept.
QStringList fitLines(const QString& text, const QFont& font, int width, int maxLines);
