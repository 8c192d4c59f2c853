#include "app/console/recording/recording_names.h"

#include <QDir>
#include <QRegularExpression>
#include <QStringList>

namespace recordingnames {

namespace {

// Bytes of UTF-8 a name may take: file systems allow 255, and the date, a
// " (n)" and the longest extension (".opus.json"…) are added to event titles.
constexpr qsizetype kMaxNameBytes = 160;

bool reservedOnWindows(const QString& name) {
    static const QRegularExpression reserved(
        QStringLiteral("^(con|prn|aux|nul|com[0-9¹²³]|lpt[0-9¹²³])(\\..*)?$"),
        QRegularExpression::CaseInsensitiveOption);
    return reserved.match(name).hasMatch();
}

// Cut to at most kMaxNameBytes of UTF-8 without splitting a character.
QString shortened(QString name) {
    while (name.toUtf8().size() > kMaxNameBytes) {
        name.chop(1);
        if (!name.isEmpty() && name.back().isHighSurrogate()) name.chop(1);
    }
    return name;
}

}  // namespace

QString safeName(const QString& text, const QString& fallback) {
    QString name;
    name.reserve(text.size());
    for (QChar c : text.normalized(QString::NormalizationForm_C)) {
        if (c.category() == QChar::Other_Control || c.category() == QChar::Other_Format ||
            c == u'\u2028' || c == u'\u2029')
            name += u' ';
        else if (QStringLiteral("/\\:*?\"<>|").contains(c))
            name += u'-';
        else
            name += c;
    }
    name = shortened(name.simplified());
    // Windows drops trailing dots and spaces; a leading dot hides a file.
    while (!name.isEmpty() && (name.back() == u'.' || name.back() == u' ')) name.chop(1);
    while (!name.isEmpty() && (name.front() == u'.' || name.front() == u' ')) name.remove(0, 1);
    if (name.isEmpty()) return fallback;
    if (reservedOnWindows(name)) name.prepend(u'_');
    return name;
}

QString streamFolder(const QString& musicFolder, const QString& streamName) {
    return QDir(musicFolder).filePath(kStudioFolder + u'/' + safeName(streamName, QStringLiteral("Stream")));
}

QString baseName(const QDateTime& start, const QString& eventTitle) {
    return safeName(start.toString(QStringLiteral("yyyy-MM-dd HH-mm")) + u' ' + eventTitle,
                    start.toString(QStringLiteral("yyyy-MM-dd HH-mm")));
}

QString unusedBaseName(const QString& base, const std::function<bool(const QString&)>& taken) {
    QString name = base;
    for (int n = 2; taken(name); ++n) name = QStringLiteral("%1 (%2)").arg(base).arg(n);
    return name;
}

}  // namespace recordingnames
