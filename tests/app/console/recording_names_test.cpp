/*
 * Checks recordingnames against fixed cases. safeName turns a title into a file-name part: it
 * replaces separator and reserved characters with dashes, trims dots and whitespace, prefixes
 * reserved device names, composes accents into one character, caps the length in UTF-8 bytes and
 * returns the fallback when nothing usable is left. baseName and streamFolder build on it for the
 * file and folder of a recording.
 */
#include "app/console/recording/recording_names.h"

#include <gtest/gtest.h>

namespace {

TEST(RecordingNames, NamesAreSafeOnEveryFileSystem) {
    // Each case pairs an input with the safeName result expected for the fallback "fallback". For
    // "../../etc", the slashes become dashes to give "..-..-etc", and the leading dots are dropped
    // to give "-..-etc". "CON" and "lpt1.txt" are prefixed, but "Console" is not.
    const struct {
        QString in;
        QString out;
    } cases[] = {
        {QStringLiteral("Sunday Service"), QStringLiteral("Sunday Service")},
        {QStringLiteral("Easter: 9/10 AM"), QStringLiteral("Easter- 9-10 AM")},
        {QStringLiteral("a\\b*c?d\"e<f>g|h"), QStringLiteral("a-b-c-d-e-f-g-h")},
        {QStringLiteral("../../etc"), QStringLiteral("-..-etc")},
        {QStringLiteral(".hidden"), QStringLiteral("hidden")},
        {QStringLiteral("Trailing dots..."), QStringLiteral("Trailing dots")},
        {QStringLiteral("  spaced \t out\n"), QStringLiteral("spaced out")},
        {QStringLiteral("CON"), QStringLiteral("_CON")},
        {QStringLiteral("lpt1.txt"), QStringLiteral("_lpt1.txt")},
        {QStringLiteral("Console"), QStringLiteral("Console")},
        {QStringLiteral("Ge\u0301nesis"), QStringLiteral("G\u00e9nesis")},  // one form, as macOS would show
        {QStringLiteral("..."), QStringLiteral("fallback")},
        {QString(), QStringLiteral("fallback")},
    };
    // The input is streamed on failure, so the failing case is named.
    for (const auto& c : cases) EXPECT_EQ(recordingnames::safeName(c.in, QStringLiteral("fallback")), c.out) << c.in.toStdString();
}

// An "x" plus 300 copies of a character that needs a surrogate pair runs past 160 UTF-8 bytes, so
// the cut falls inside the run. The checks are that it does not stop on a lone high surrogate and
// that the result survives a UTF-8 round trip unchanged.
TEST(RecordingNames, LongNamesAreCutWithoutBreakingACharacter) {
    const QString name = recordingnames::safeName((QStringLiteral("x") + QString::fromUtf8("\xF0\x9F\x8E\xB5").repeated(300)), QStringLiteral("f"));
    EXPECT_LE(name.toUtf8().size(), 160);
    EXPECT_FALSE(name.back().isHighSurrogate());
    EXPECT_EQ(QString::fromUtf8(name.toUtf8()), name);
}

TEST(RecordingNames, TheFileNameCarriesTheStartAndTheEvent) {
    const QDateTime start(QDate(2025, 1, 5), QTime(10, 30, 59));
    // Seconds are dropped (10:30:59 gives 10-30), and the colon in the title becomes a dash, as in
    // safeName.
    EXPECT_EQ(recordingnames::baseName(start, QStringLiteral("Sunday: Morning")), QStringLiteral("2025-01-05 10-30 Sunday- Morning"));
    // The stream name is made safe too, so its slash cannot open a subfolder below the Veltrane
    // Studio folder.
    EXPECT_EQ(recordingnames::streamFolder(QStringLiteral("/home/a/Music"), QStringLiteral("Main/Hall")),
              QStringLiteral("/home/a/Music/Veltrane Studio/Main-Hall"));
}

}  // namespace
