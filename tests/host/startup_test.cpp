/*
 * Runs the studio executable as a child process from a temporary copy of its folder and checks
 * what each kind of start leaves in the startup log and on stderr: no data folder, data without
 * the app library, a complete folder, and a crash. The fixture copies the executable and the
 * shared libraries beside it, and addData optionally adds the data folder. environment() points
 * the XDG folders into the temporary root, selects the offscreen platform and unattended mode, and
 * can ask the studio to quit after its first frame. run() waits for the process to end, and
 * logLines reads back the log, which each start appends to.
 */
#include "host/fatal_report.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

#include <csignal>

namespace {

// A copy of the studio folder in a temporary place, run as a process.
class Studio : public ::testing::Test {
protected:
    // Declared first because folder and logPath below are built from it in declaration order; the
    // whole tree is removed when the fixture ends.
    QTemporaryDir root;
    QString folder = root.filePath("studio");
    // Lies under the XDG_DATA_HOME that environment() sets, so the studio writes its log here and
    // not in the user's data folder.
    QString logPath = root.filePath("xdg/VeltraneStudio/startup.log");

    void SetUp() override {
        QDir().mkpath(folder);
        const QDir studio(QStringLiteral(STUDIO_DIR));
        // Only the executable and the libraries beside it are copied; the data folder is left out
        // so each test decides through addData whether it exists.
        QStringList files = studio.entryList({"*.so"}, QDir::Files);
        files << "veltrane_studio";
        for (const QString& file : files) ASSERT_TRUE(QFile::copy(studio.filePath(file), folder + "/" + file));
        // Owner read, write and execute are set explicitly so the copied executable can be
        // started.
        QFile::setPermissions(folder + "/veltrane_studio", QFile::ReadOwner | QFile::ExeOwner | QFile::WriteOwner);
    }
    void addData(bool withApp) {
        QDir().mkpath(folder + "/data/assets/fonts");
        // With withApp false only the fonts folder exists, so the data folder is present but
        // incomplete; DataWithoutTheAppLibraryFailsAtTheWindow relies on this.
        if (withApp) ASSERT_TRUE(QFile::copy(STUDIO_DIR "/data/app.so", folder + "/data/app.so"));
    }
    // Only the crash test passes false, because it needs the process to stay up until it is
    // signalled.
    QProcessEnvironment environment(bool quitAfterFirstFrame = true) const {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("XDG_DATA_HOME", root.filePath("xdg"));
        env.insert("XDG_CONFIG_HOME", root.filePath("config"));
        env.insert("QT_QPA_PLATFORM", "offscreen");
        env.insert("VELTRANE_STUDIO_UNATTENDED", "1");
        // Points the API at a loopback address, so no test contacts a real server.
        env.insert("VELTRANE_API_BASE_URL", "http://127.0.0.1:9/api/v1");
        env.remove("DBUS_SESSION_BUS_ADDRESS");
        if (quitAfterFirstFrame) env.insert("VELTRANE_STUDIO_QUIT_AFTER_FIRST_FRAME", "1");
        return env;
    }
    struct Run {
        int exitCode;
        QString stderrText;
    };
    Run run() {
        QProcess p;
        p.setProcessEnvironment(environment());
        p.start(folder + "/veltrane_studio", {});
        EXPECT_TRUE(p.waitForFinished(30000));
        // A crashed process has no meaningful exit code, so -1 stands for it and any test
        // expecting 0 or 1 fails.
        return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1,
                QString::fromUtf8(p.readAllStandardError())};
    }
    QStringList logLines() const {
        QFile f(logPath);
        // A missing log gives an empty list, so the size assertions report the failure instead of
        // the read.
        if (!f.open(QIODevice::ReadOnly)) return {};
        return QString::fromUtf8(f.readAll()).split('\n', Qt::SkipEmptyParts);
    }
};

// A date, a time to the second, exactly two spaces, then a message whose first character is not a
// space.
const QRegularExpression kLine(QStringLiteral(R"(^\d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2}  \S.*$)"));

}  // namespace

TEST_F(Studio, MissingDataFolderEndsWithTheIncompleteFilesMessage) {
    const QString message =
        "Studio files are incomplete. Unzip the whole folder (keep the data directory next to "
        "veltrane_studio.exe), then double-click \"Run Studio.cmd\".";
    Run first = run();
    EXPECT_EQ(first.exitCode, 1);
    EXPECT_TRUE(first.stderrText.contains(fatalText(message, logPath))) << first.stderrText.toStdString();

    // Each start appends a start line and its message, so two starts give four lines: start,
    // message, start, message.
    run();  // a second start appends
    QStringList lines = logLines();
    ASSERT_EQ(lines.size(), 4);
    for (const QString& line : lines) EXPECT_TRUE(kLine.match(line).hasMatch()) << line.toStdString();
    EXPECT_TRUE(lines[0].endsWith("  Starting Veltrane Studio."));
    EXPECT_TRUE(lines[1].endsWith("  " + message));
    EXPECT_TRUE(lines[2].endsWith("  Starting Veltrane Studio."));
}

TEST_F(Studio, DataWithoutTheAppLibraryFailsAtTheWindow) {
    addData(false);
    Run r = run();
    EXPECT_EQ(r.exitCode, 1);
    const QStringList lines = logLines();
    // Two lines: the start line, then the window failure message.
    ASSERT_EQ(lines.size(), 2);
    EXPECT_TRUE(lines[1].endsWith(
        "  Studio could not open a window. If you downloaded this zip from the web, right-click the zip → "
        "Properties → Unblock, extract again, then run \"Run Studio.cmd\"."));
}

TEST_F(Studio, CompleteFolderOpensTheWindowAndClosesCleanly) {
    addData(true);
    Run r = run();
    EXPECT_EQ(r.exitCode, 0) << r.stderrText.toStdString();
    const QStringList lines = logLines();
    ASSERT_EQ(lines.size(), 2);
    EXPECT_TRUE(lines[1].endsWith("  Window created."));
}

// environment(false) keeps the studio running. The loop polls up to 300 × 20 ms = 6 s for "Window
// created." before sending SIGSEGV.
TEST_F(Studio, ACrashIsLoggedWithItsCodeAndShownFromAFreshProcess) {
    addData(true);
    QProcess p;
    p.setProcessEnvironment(environment(false));
    p.start(folder + "/veltrane_studio", {});
    ASSERT_TRUE(p.waitForStarted());
    for (int i = 0; i < 300 && !logLines().join('\n').contains("Window created."); ++i) QThread::msleep(20);
    ASSERT_TRUE(logLines().join('\n').contains("Window created."));
    ::kill(pid_t(p.processId()), SIGSEGV);
    ASSERT_TRUE(p.waitForFinished(20000));
    EXPECT_EQ(p.exitStatus(), QProcess::CrashExit);
    const QStringList lines = logLines();
    ASSERT_EQ(lines.size(), 3);
    EXPECT_TRUE(kLine.match(lines[2]).hasMatch());
    // SIGSEGV is signal 11, written as 0x0000000B; this is the third line, after the start line
    // and "Window created.".
    EXPECT_TRUE(lines[2].endsWith("  Studio crashed on startup (code 0x0000000B)."));
    // The box came from the child process, with the log named under it.
    EXPECT_TRUE(QString::fromUtf8(p.readAllStandardError())
                    .contains("Studio crashed on startup (code 0x0000000B).\n\nLog: " + logPath));
}
