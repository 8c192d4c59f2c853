#pragma once

#include "tests/e2e/service_probe.h"
#include "tests/support/devservice_process.h"

#include <QMap>
#include <QSize>
#include <QString>
#include <QTemporaryDir>
#include <QWidget>
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>

class HostWindow;

namespace e2e {

// The real studio, in this process, on the private display: the host window
// with every plug-in, the app library from the build's studio folder, and the
// real stand-in service behind it. Media stand-ins replace the sound hardware
// (a test tone as the microphone, a silent output) unless a test names others.
class StudioSession {
public:
    struct Options {
        QSize windowSize{1280, 720};
        // Environment for the studio, on top of the service address and the
        // media stand-ins; an empty value removes a variable.
        QMap<QString, QString> environment;
    };

    StudioSession();
    explicit StudioSession(Options options);
    ~StudioSession();

    testsupport::DevServiceProcess& service() { return *service_; }
    ServiceProbe& probe() { return *probe_; }
    HostWindow& window() { return *window_; }
    // The studio's music folder, where its recordings go: the session's own,
    // so that no test writes into the real one.
    QString musicFolder() const { return music_.path(); }

    // Types the demo account into the sign-in screen and waits for it to go.
    ::testing::AssertionResult signIn();
    // Waits for the first-run tour over the console and closes it with Skip.
    ::testing::AssertionResult skipTour();
    // Signs in, closes the tour and opens the "AI & Advance" workspace.
    ::testing::AssertionResult openAdvance();

    // The first shown widget whose objectName or accessible name is `name`.
    QWidget* find(const QString& name) const;
    template <class W>
    W* find(const QString& name) const { return qobject_cast<W*>(find(name)); }
    // The first shown widget of type W (a button, label…) whose text is `text`.
    QWidget* findByText(const QString& text) const;
    // Waits, with the event loop running, until `name` is shown.
    QWidget* waitFor(const QString& name, std::chrono::milliseconds limit = std::chrono::seconds(20));
    bool waitUntil(const std::function<bool()>& condition,
                   std::chrono::milliseconds limit = std::chrono::seconds(20));

    // The operator's hands: a left click in the middle, and typing.
    ::testing::AssertionResult click(const QString& name);
    ::testing::AssertionResult clickText(const QString& text);
    ::testing::AssertionResult type(const QString& name, const QString& text);
    // Waits for the studio's open-file dialog and answers it with `path`.
    ::testing::AssertionResult pickFile(const QString& path);

    // Resizes the window and lets the layout settle.
    void resize(QSize size);
    // Saves the window as build/test-output/{fileName}; returns the path.
    QString screenshot(const QString& fileName);
    static QString outputFolder();

private:
    QTemporaryDir music_;
    std::unique_ptr<testsupport::DevServiceProcess> service_;
    std::unique_ptr<ServiceProbe> probe_;
    std::unique_ptr<HostWindow> window_;
};

}  // namespace e2e
