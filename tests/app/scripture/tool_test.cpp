/*
 * Runs the scripture command-line tool as a child process from the path in the SCRIPTURE_TOOL
 * macro, writing lines to its standard input. Each known mode must exit 0 and write one JSON value
 * per input line, and an unknown mode must exit 2 with a usage line on standard error.
 */
#include <QProcess>
#include <gtest/gtest.h>

namespace {

// exitCode starts at -1, so a run that never starts or times out differs from both 0 and 2 and
// fails either test.
struct ToolRun {
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
};

ToolRun runTool(const QString& mode, const QByteArray& input) {
    QProcess tool;
    tool.start(QStringLiteral(SCRIPTURE_TOOL), {mode});
    if (!tool.waitForStarted(10000)) return {};
    tool.write(input);
    // Closing the write channel signals end of input so the tool can finish. After 10 seconds it
    // is killed and the default run is returned.
    tool.closeWriteChannel();
    if (!tool.waitForFinished(10000)) {
        tool.kill();
        tool.waitForFinished(1000);
        return {};
    }
    return {tool.exitCode(), tool.readAllStandardOutput(), tool.readAllStandardError()};
}

TEST(ScriptureTool, AnswersEachLineWithOneJsonValue) {
    // The "next" input lacks a final newline, so its last line must still be answered, and the
    // empty line under "books" gets an empty array.
    const std::pair<QString, std::pair<QByteArray, QByteArray>> cases[] = {
        {"parse",
         {"john 3:16\nJohn 3:16 - 18\nnonsense\n",
          "{\"book\":\"John\",\"chapter\":3,\"verse\":16,\"verseEnd\":16}\n"
          "{\"book\":\"John\",\"chapter\":3,\"verse\":16,\"verseEnd\":18}\n"
          "null\n"}},
        {"next", {"John 3:36\nRevelation 22:21", "\"John 4:1\"\nnull\n"}},
        {"previous", {"John 4:1\nGenesis 1:1\n", "\"John 3:36\"\nnull\n"}},
        {"spoken", {"john three sixteen\nwe love John\n", "\"John 3:16\"\nnull\n"}},
        {"books", {"Phil\n\nxyz\n", "[\"Philippians\",\"Philemon\"]\n[]\n[]\n"}},
        // A CRLF line end is a line end; other blanks stay and are completed.
        {"complete",
         {"gen\r\n\xe2\x80\x83jn 3:16\nxyz\n",
          "{\"isUnique\":true,\"suffix\":\"esis\",\"completedQuery\":\"Genesis \"}\n"
          "{\"isUnique\":true,\"suffix\":\"\",\"completedQuery\":\"John 3:16\"}\n"
          "null\n"}},
        // Broken UTF-8 is read with replacement characters, not refused.
        {"books", {"\xff\xfe\n", "[]\n"}},
    };
    for (const auto& [mode, io] : cases) {
        SCOPED_TRACE(mode.toStdString());
        const ToolRun run = runTool(mode, io.first);
        EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
        EXPECT_EQ(run.out.toStdString(), io.second.toStdString());
    }
}

TEST(ScriptureTool, RefusesAnUnknownMode) {
    const ToolRun run = runTool(QStringLiteral("guess"), "John 3:16\n");
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_TRUE(run.out.isEmpty());
    EXPECT_TRUE(run.err.startsWith("usage: veltrane_scripture ")) << run.err.toStdString();
}

}  // namespace
