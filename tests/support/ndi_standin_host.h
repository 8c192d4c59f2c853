#pragma once

// The host's NDI receiver service on the stand-in runtime, with the app's end
// of its channel, as the studio has them: both on this thread's event loop.
// The including target defines NDI_STANDIN (the stand-in runtime's path);
// VELTRANE_NDI_STANDIN_SOURCES names the sources before the host is made.

#include "host/ndi/ndi_receiver_service.h"

#include <QEvent>
#include <QObject>

namespace testsupport {

// Stands in for the host window: hands the receiver's frame-ready event to
// the service.
class NdiHostWindow : public QObject {
public:
    NdiReceiverService* service = nullptr;
    bool event(QEvent* e) override { return (service && service->handleEvent(e)) || QObject::event(e); }
};

struct NdiStandInHost {
    explicit NdiStandInHost(NdiServiceOptions options = NdiServiceOptions{{QStringLiteral(NDI_STANDIN)}})
        : service((engine::Messenger::pair(native, app), native), &window, std::move(options)) {
        window.service = &service;
    }

    NdiHostWindow window;
    engine::Messenger native, app;
    NdiReceiverService service;
};

}  // namespace testsupport
