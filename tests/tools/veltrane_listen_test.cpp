/*
 * Runs the listen tool at LISTEN_TOOL as a separate process and checks its exit status, its JSON
 * lines on standard output and its messages on standard error. The suite writes one spoken clip to
 * a temporary folder once, as a sound file and as raw audio. Each test then feeds the tool one of
 * those, a bad command line or an unreadable file.
 */
#include "tests/plugins/speech_clips.h"

#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace {

struct Outcome {
    int exitCode = -1;
    QList<QByteArray> lines;
    QString errors;
};

// Waits up to 120 s for the tool to finish. A crash gives exitCode -1, so it can never pass for 0,
// 1 or 2. Empty lines, including the one after the final newline, are dropped.
Outcome runTool(const QStringList& arguments, const QString& standardInput = {}) {
    QProcess tool;
    // Standard input is redirected only when a file is given.
    if (!standardInput.isEmpty()) tool.setStandardInputFile(standardInput);
    tool.start(QStringLiteral(LISTEN_TOOL), arguments);
    tool.waitForFinished(120000);
    Outcome outcome{tool.exitStatus() == QProcess::NormalExit ? tool.exitCode() : -1, {}, {}};
    for (const QByteArray& line : tool.readAllStandardOutput().split('\n'))
        if (!line.isEmpty()) outcome.lines << line;
    outcome.errors = QString::fromUtf8(tool.readAllStandardError());
    return outcome;
}

class ListenToolTest : public ::testing::Test {
protected:
    // Runs once for the whole suite. The raw file is made from the WAV file, so both input paths
    // hear the same speech.
    static void SetUpTestSuite() {
        folder = new QTemporaryDir;
        ASSERT_TRUE(
            testsupport::writeSpokenClip(folder->filePath("sermon.wav"),
                                         {"Good morning everyone and welcome to our service today.",
                                          "Turn with me to John chapter three verse sixteen."}));
        ASSERT_TRUE(testsupport::writeRawSpeech(folder->filePath("sermon.wav"),
                                                folder->filePath("sermon.raw")));
    }
    static void TearDownTestSuite() { delete folder; }
    static inline QTemporaryDir* folder = nullptr;
};

// The last offer is what the listen page ends up showing.
void expectJohn316(const Outcome& outcome) {
    EXPECT_EQ(outcome.exitCode, 0) << outcome.errors.toStdString();
    ASSERT_FALSE(outcome.lines.isEmpty());
    for (const QByteArray& line : outcome.lines) {
        const auto offer = nlohmann::json::parse(line.toStdString());
        // Each offer must hold exactly the three keys the tool writes (ref, atSeconds,
        // transcript), and every offer must come later than 4.0 s into the recording.
        EXPECT_EQ(offer.size(), 3u);
        EXPECT_TRUE(offer.at("transcript").is_string());
        EXPECT_GT(offer.at("atSeconds").get<double>(), 4.0);
    }
    const auto last = nlohmann::json::parse(outcome.lines.back().toStdString());
    // The final offer must be John 3:16, made before 9.0 s.
    EXPECT_EQ(last.at("ref"), "John 3:16");
    EXPECT_LT(last.at("atSeconds").get<double>(), 9.0);
}

TEST_F(ListenToolTest, OffersTheReferenceInASoundFile) {
    expectJohn316(runTool({folder->filePath("sermon.wav")}));
}

TEST_F(ListenToolTest, OffersTheReferenceInRawAudioOnStandardInput) {
    expectJohn316(runTool({QStringLiteral("-")}, folder->filePath("sermon.raw")));
}

TEST_F(ListenToolTest, RefusesABadCommandLine) {
    // No argument, two files, and an option the tool does not know must each give status 2, a
    // usage line on standard error and nothing on standard output.
    const QStringList commandLines[] = {
        {}, {QStringLiteral("a.wav"), QStringLiteral("b.wav")}, {QStringLiteral("--help")}};
    for (const QStringList& arguments : commandLines) {
        const Outcome outcome = runTool(arguments);
        EXPECT_EQ(outcome.exitCode, 2) << arguments.join(' ').toStdString();
        EXPECT_TRUE(outcome.errors.startsWith(QStringLiteral("usage: veltrane_listen")));
        EXPECT_TRUE(outcome.lines.isEmpty());
    }
}

TEST_F(ListenToolTest, UnreadableFileEndsWithASentence) {
    QFile garbage(folder->filePath("garbage.wav"));
    ASSERT_TRUE(garbage.open(QIODevice::WriteOnly));
    garbage.write("RIFF but nothing a decoder could use");
    garbage.close();
    // A missing file is refused by the tool's readability check with "Cannot read". A file that
    // starts like RIFF but cannot be decoded fails inside the recognizer with "Cannot listen to".
    // Both end with status 1 and nothing on standard output.
    for (const QString& file : {folder->filePath("missing.wav"), garbage.fileName()}) {
        const Outcome outcome = runTool({file});
        EXPECT_EQ(outcome.exitCode, 1) << file.toStdString();
        EXPECT_TRUE(outcome.errors.contains(QStringLiteral("Cannot ")))
            << outcome.errors.toStdString();
        EXPECT_TRUE(outcome.lines.isEmpty());
    }
}

}  // namespace
