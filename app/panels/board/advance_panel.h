#pragma once

#include "app/console/ndi_panel_state.h"
#include "app/console/speech_platform.h"

#include <QPointer>
#include <QString>
#include <QWidget>

#include <memory>

namespace engine {
class SpeechRecognizer;
}
class ApiClient;
class ChurchLiveBoard;
class MixerBridge;
class QScrollArea;

// The content of the "AI & Advance" workspace: the church live board (for a
// church with a stream chosen) and the gallery area, arranged by the space
// there is. Made afresh each time the workspace is entered, so the board's
// panels load their state from the service again.
class AdvancePanel : public QWidget {
    Q_OBJECT
public:
    struct Inputs {
        bool church = false;
        QString streamUuid;
        MixerBridge* mixer = nullptr;
        ApiClient* api = nullptr;
        // The app's end of the channels and the URL launcher, for the NDI panel.
        NdiPlatform ndi;
        // What the scripture panel listens with.
        SpeechPlatform speech;
    };

    explicit AdvancePanel(const Inputs& inputs, QWidget* parent = nullptr);

    // The live board, or none.
    ChurchLiveBoard* liveBoard() const { return board_; }
    // The gallery area's one occupant: the gallery section, which this panel
    // then owns.
    void setGallerySection(QWidget* section);
    QWidget* galleryArea() const { return gallery_; }
    // Grown with its content, the workspace is as tall as the board's panels
    // and a 320 pixel gallery.
    QSize sizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void arrange();
    int boardHeight() const;

    // Scrolls the whole workspace when a short window cannot hold it.
    QScrollArea* page_;
    QWidget* content_;
    ChurchLiveBoard* board_ = nullptr;
    QScrollArea* boardScroll_ = nullptr;
    QWidget* gallery_;
    QPointer<QWidget> gallerySection_;
};
