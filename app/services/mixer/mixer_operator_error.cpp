/*
 * Turns a mixer failure into one sentence for the operator. mixerOperatorError reads a platform
 * error's message, then its details, through clean, and falls back on a sentence picked by the
 * error's code; any other failure is read through failureTextForm and clean. clean strips the
 * platform error's frame and the "Exception: " prefix, then swaps known low-level causes for fixed
 * sentences.
 */
#include "app/services/mixer/mixer_operator_error.h"

#include "app/models/failure.h"
#include "engine/platform_exception.h"

#include <QRegularExpression>
#include <array>
#include <utility>

namespace {

const QString kExceptionPrefix = QStringLiteral("Exception: ");
const QString kSomethingWrong = QStringLiteral("Something went wrong. Try again.");
const QString kNotInPlaylist = QStringLiteral("That track is not in the playlist. Press Queue, then Play.");
const QString kTooMany = QStringLiteral("Too many tracks playing. Pause one, then Play.");
const QString kWhileLive =
    QStringLiteral("Could not play that track while live. Pause, Queue again, then Play.");

// Only the first match is removed; each frame pattern is anchored at one end, so one match is all
// there can be.
void removeMatch(QString& text, const QRegularExpression& pattern) {
    const auto match = pattern.match(text);
    if (match.hasMatch()) text.remove(match.capturedStart(), match.capturedLength());
}

}  // namespace

// The platform check comes first, so a platform error always reads in its own text form.
QString failureTextForm(const std::exception& failure) {
    if (auto platform = dynamic_cast<const engine::PlatformException*>(&failure)) return platform->textForm();
    if (auto plain = dynamic_cast<const AppException*>(&failure)) return plain->textForm();
    return QString::fromStdString(failure.what());
}

std::optional<QString> clean(const std::optional<QString>& text) {
    if (!text) return std::nullopt;
    QString t = text->trimmed();
    if (t.isEmpty()) return std::nullopt;

    // Applied in this order, each at most once. For example, "PlatformException(play, track not
    // found, null, null)" loses "PlatformException(play, " and then ", null, null)", leaving
    // "track not found", where the last two patterns find nothing. The code part may hold no
    // comma.
    static const std::array<QRegularExpression, 4> frame = {
        QRegularExpression(QStringLiteral("^PlatformException\\([^,]+, ")),
        QRegularExpression(QStringLiteral(", null, null\\)$")),
        QRegularExpression(QStringLiteral(", null\\)$")),
        QRegularExpression(QStringLiteral("\\)$")),
    };
    for (const auto& pattern : frame) removeMatch(t, pattern);

    // Only the first "Exception: " is removed, wherever it stands in the text.
    const auto at = t.indexOf(kExceptionPrefix);
    if (at >= 0) t.remove(at, kExceptionPrefix.size());
    t = t.trimmed();
    if (t.isEmpty()) return std::nullopt;

    // Needles are matched as lowercase substrings in table order, and the first hit wins. For
    // example, "Too Many Tracks playing" becomes kTooMany.
    static const std::array<std::pair<const char*, const QString*>, 6> known = {{
        {"track not found", &kNotInPlaylist},
        {"not queued", &kNotInPlaylist},
        {"10875", &kWhileLive},
        {"cannot do in current context", &kWhileLive},
        {"avfaudio", &kWhileLive},
        {"too many tracks", &kTooMany},
    }};
    const QString lower = t.toLower();
    for (const auto& [needle, sentence] : known)
        if (lower.contains(QLatin1String(needle))) return *sentence;
    return t;
}

QString mixerOperatorError(const std::exception& failure) {
    auto platform = dynamic_cast<const engine::PlatformException*>(&failure);
    // Any other failure has its leading prefix dropped before clean. A text that cleans to nothing
    // gives kSomethingWrong.
    if (!platform) {
        QString text = failureTextForm(failure);
        if (text.startsWith(kExceptionPrefix)) text.remove(0, kExceptionPrefix.size());
        return clean(text).value_or(kSomethingWrong);
    }
    const auto message = platform->message() ? std::optional(QString::fromStdString(*platform->message()))
                                             : std::nullopt;
    // The message is preferred. If it is absent or cleans to nothing, the described details are
    // tried, then the code.
    if (auto cleaned = clean(message)) return *cleaned;
    if (!platform->details().isNull())
        if (auto cleaned = clean(QString::fromStdString(engine::describe(platform->details())))) return *cleaned;
    // "play" and "restart" share one sentence; any code not named here ends in kSomethingWrong.
    if (platform->code() == "play" || platform->code() == "restart")
        return QStringLiteral("Could not play that track. Queue it again, then Play.");
    if (platform->code() == "queue") return QStringLiteral("Could not add that track to the playlist. Try Queue again.");
    return kSomethingWrong;
}
