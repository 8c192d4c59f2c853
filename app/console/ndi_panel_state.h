#pragma once

#include "app/services/ndi_bridge.h"

#include <QObject>
#include <QString>

#include <functional>
#include <optional>

#include <memory>

class ApiClient;
class LiveBoardSync;

// What the NDI panel needs of the platform.
struct NdiPlatform {
    // The app's end of the channels, where the host's NDI receiver answers.
    // None: this build has no NDI, and the panel says so.
    engine::Messenger* messenger = nullptr;
    std::function<void(const QString& url)> openUrl;
};

// The NDI panel of the live board without its widgets: picks a source,
// receives its stills through the bridge, and sends them to the listen page
// at most one at a time and at least 450 ms apart.
class NdiPanelState : public QObject {
    Q_OBJECT
public:
    // Microseconds on a clock that never goes back.
    using Clock = std::function<qint64()>;

    static constexpr qint64 kUploadSpacingUs = 450'000;

    NdiPanelState(ApiClient& api, QString streamUuid, LiveBoardSync& board, NdiPlatform platform,
                  Clock clock = {}, QObject* parent = nullptr);
    ~NdiPanelState() override;

    NdiBridge& bridge() { return bridge_; }
    const NdiBridge& bridge() const { return bridge_; }
    bool connecting() const { return connecting_; }
    bool showOnListen() const { return showOnListen_; }
    bool uploading() const { return uploading_; }
    const QString& status() const { return status_; }
    // The host has answered (or failed) a first status request: until then
    // "not available" only means "not asked yet".
    bool hostChecked() const { return hostChecked_; }
    QString ndiToolsUrl() const;

    // Refreshes the host's status and sources, then words the status.
    QCoro::Task<> boot();
    QCoro::Task<> connect(NdiSource source);
    QCoro::Task<> disconnect();
    // The bridge's frame listener: sends the still to the listen page when allowed.
    void onFrame(const NdiFrame& frame);
    QCoro::Task<> clear();
    void openNdiTools();
    void setShowOnListen(bool on);

signals:
    // Any field of the panel, or of its bridge, changed.
    void changed();
    // A new still arrived for the preview: many a second, so apart from `changed`.
    void frameArrived();

private:
    QCoro::Task<> upload(NdiFrame frame);
    void onLiveBoard();
    void onNdi();
    QString receivingText(const QString& name) const;
    QString listingText() const;
    void setStatus(QString status);

    ApiClient& api_;
    QString streamUuid_;
    LiveBoardSync& board_;
    std::function<void(const QString&)> openUrl_;
    Clock clock_;
    // Two ends that nobody answers, for a build without NDI.
    struct Unanswered {
        Unanswered() { engine::Messenger::pair(app, native); }
        engine::Messenger app;
        engine::Messenger native;
    };
    std::unique_ptr<Unanswered> unanswered_;
    NdiBridge bridge_;
    bool connecting_ = false;
    bool showOnListen_ = true;
    bool uploading_ = false;
    bool signalLost_ = false;
    bool hostChecked_ = false;
    std::optional<qint64> lastUploadStart_;
    // Moves on with every connect and disconnect.
    quint64 connection_ = 0;
    QString status_ = QStringLiteral("Looking for NDI sources…");
};
