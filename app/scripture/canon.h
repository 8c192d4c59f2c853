#pragma once

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

namespace scripture {

// The 66 book names in canon order, written as everything else in the
// scripture code writes them ("1 Corinthians", "Song of Solomon", "Psalms").
const QStringList& canonicalBooks();

// Verses per chapter for every canonical book: element i is the verse count of
// chapter i + 1. This versification is the studio's own; it differs from some
// published ones (Revelation 12 has 18 verses, 3 John 15, Malachi 4 chapters).
const QHash<QString, QList<int>>& chapterVerseCounts();

}  // namespace scripture
