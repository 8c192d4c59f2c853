#pragma once

#include "engine/runtime/engine.h"
#include "host/ndi/ndi_receiver_service.h"

#include <QWidget>

#include <chrono>
#include <memory>

// The one top-level window: runs the engine on the app library inside it and
// registers the platform plug-ins and the NDI receiver.
class HostWindow : public QWidget {
    Q_OBJECT
public:
    explicit HostWindow(engine::LaunchDescription launch);
    ~HostWindow() override;

    // Opens at `origin` with `size`, in logical pixels. False when the engine
    // or the app cannot be started.
    bool open(const QString& title, QPoint origin, QSize size);
    engine::Engine* engine() const { return engine_.get(); }

signals:
    void firstFrame();

protected:
    bool event(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    static constexpr std::chrono::seconds kWindDownLimit{4};
    void windDownApp();
    void shutDown();

    engine::LaunchDescription launch_;
    std::unique_ptr<engine::Engine> engine_;
    std::unique_ptr<NdiReceiverService> ndi_;
};
