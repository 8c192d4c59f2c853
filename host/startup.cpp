/*
 * Runs the studio: it sets up crash reporting, creates the Qt application, and checks for its
 * working folder and data files. It then opens the host window and runs the event loop. Each
 * startup failure shows a fatal report and returns 1.
 */
#include "host/startup.h"

#include "engine/workers.h"
#include "host/crash_handler.h"
#include "host/executable_folder.h"
#include "host/fatal_report.h"
#include "host/host_window.h"
#include "host/startup_log.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTimer>

#include <cstdio>

namespace {

const QString kWorkingFolderFailed =
    QStringLiteral("Could not set the working folder to the Studio directory.");
const QString kIncompleteFiles = QStringLiteral(
    "Studio files are incomplete. Unzip the whole folder (keep the data directory next to "
    "veltrane_studio.exe), then double-click \"Run Studio.cmd\".");
const QString kNoWindow = QStringLiteral(
    "Studio could not open a window. If you downloaded this zip from the web, right-click the "
    "zip → Properties → Unblock, extract again, then run \"Run Studio.cmd\".");

}  // namespace

int runStudio(int argc, char** argv) {
    QElapsedTimer sinceStart;
    sinceStart.start();
    const QString folder = executableFolder();
    // Installed before QApplication exists, with the executable's path and the startup log's path.
    installCrashHandler(QFile::encodeName(folder + QStringLiteral("/veltrane_studio")).constData(),
                        QFile::encodeName(startupLogPath()).constData());
    // Each worker thread the engine starts also gets the crash handler's per-thread setup.
    engine::workers::setThreadStartHook(installCrashStackForThisThread);

    QApplication app(argc, argv);
    // Started with the crash-dialog flag and a message, the process only shows that message and
    // exits.
    if (argc >= 3 && qstrcmp(argv[1], kCrashDialogFlag) == 0) {
        showErrorBox(QString::fromLocal8Bit(argv[2]));
        return 0;
    }

    // Making the executable's folder current lets the relative "data/assets" check below find the
    // files wherever Studio was started from.
    if (folder.isEmpty() || !QDir::setCurrent(folder)) {
        fatalReport(kWorkingFolderFailed);
        return 1;
    }
    logLine(QStringLiteral("Starting Veltrane Studio."));

    if (!QFileInfo::exists(QStringLiteral("data/assets"))) {
        fatalReport(kIncompleteFiles);
        return 1;
    }

    // The paths are absolute, and the program name is dropped from the arguments passed on.
    engine::LaunchDescription launch{folder + QStringLiteral("/data/assets"),
                                     folder + QStringLiteral("/data/app.so"),
                                     app.arguments().mid(1)};
    HostWindow window(launch);
    if (!window.open(QStringLiteral("Veltrane Studio"), QPoint(10, 10), QSize(1280, 720))) {
        fatalReport(kNoWindow);
        return 1;
    }
    app.setQuitOnLastWindowClosed(true);
    logLine(QStringLiteral("Window created."));

    // For measurements and smoke runs: report the first frame, then close.
    if (qEnvironmentVariableIsSet("VELTRANE_STUDIO_QUIT_AFTER_FIRST_FRAME")) {
        QObject::connect(&window, &HostWindow::firstFrame, &window, [&] {
            std::printf("first frame after %lld ms\n", static_cast<long long>(sinceStart.elapsed()));
            std::fflush(stdout);
            // A zero-delay timer closes the window after this handler returns, and closing the
            // last window ends the event loop.
            QTimer::singleShot(0, &window, &QWidget::close);
        });
    }
    // Any nonzero exit code from the event loop becomes 1.
    return app.exec() == 0 ? 0 : 1;
}
