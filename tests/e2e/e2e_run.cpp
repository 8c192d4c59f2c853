#include "tests/e2e/e2e_run.h"

#include "tests/e2e/xvfb_display.h"

#include <QApplication>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cstdlib>
#include <iostream>

namespace e2e {

int runAll(int argc, char** argv, const std::function<bool(std::string* why)>& prepare) {
    ::testing::InitGoogleTest(&argc, argv);
    // Listing the tests (CTest discovery) needs no display.
    if (GTEST_FLAG_GET(list_tests)) return RUN_ALL_TESTS();

    std::string refusal;
    if (prepare && !prepare(&refusal)) {
        std::cerr << "e2e: " << refusal << "; every scenario is skipped\n";
        GTEST_FLAG_SET(filter, "-*");
        return RUN_ALL_TESTS();
    }

    // The studio keeps its settings, cache and log under these: a run of its
    // own, so nothing of the developer's desktop (or of an earlier run) leaks in.
    QTemporaryDir home;
    for (const char* name : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME"}) {
        const QByteArray path = QFile::encodeName(home.filePath(QString::fromLatin1(name)));
        setenv(name, path.constData(), 1);
    }

    XvfbDisplay display;
    if (!display.start()) {
        std::cerr << "e2e: could not start Xvfb: " << display.error().toStdString() << '\n';
        return 1;
    }
    setenv("DISPLAY", display.name().toLocal8Bit().constData(), 1);
    setenv("QT_QPA_PLATFORM", "xcb", 1);
    unsetenv("WAYLAND_DISPLAY");
    QApplication app(argc, argv);
    return RUN_ALL_TESTS();
}

}  // namespace e2e
