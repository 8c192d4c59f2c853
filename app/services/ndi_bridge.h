#pragma once

#include "engine/codec.h"
#include "engine/messenger.h"

#include <QByteArray>
#include <QCoroTask>
#include <QList>
#include <QObject>
#include <QString>

#include <functional>
#include <optional>

// An NDI source on the network, by its NDI name.
struct NdiSource {
    QString name;
    bool operator==(const NdiSource&) const = default;
};

// One JPEG still from the host's receiver.
struct NdiFrame {
    QByteArray jpeg;
    QString source;
};

// The app's client of the host's NDI receiver on `veltrane/ndi`: keeps the
// host's last answers and turns its "frame" calls for the connection it made
// into NdiFrame records.
// Tells `changed` after every change, until disposed.
class NdiBridge : public QObject {
    Q_OBJECT
public:
    static constexpr const char* kChannel = "veltrane/ndi";
    static constexpr const char* kNotAvailable = "NDI is not available in this Studio build.";

    explicit NdiBridge(engine::Messenger& messenger, QObject* parent = nullptr);

    bool listening() const { return listening_; }
    bool available() const { return available_; }
    bool connected() const { return connected_; }
    // Connected, but the host reports that the source sends no picture.
    bool signalLost() const { return connected_ && !signal_; }
    const QString& message() const { return message_; }
    const std::optional<QString>& source() const { return source_; }
    const QList<NdiSource>& sources() const { return sources_; }
    const std::optional<NdiFrame>& lastFrame() const { return lastFrame_; }

    using FrameListener = std::function<void(const NdiFrame&)>;
    void setFrameListener(FrameListener listener) { frameListener_ = std::move(listener); }

    QCoro::Task<> refreshStatus();
    QCoro::Task<> listSources();
    // A refusal reaches the caller as the host's PlatformException; the
    // host's state after it is asked for, since a refused connect may have
    // ended the connection before it. From the call on, only stills of
    // `name` are taken.
    QCoro::Task<> connect(QString name);
    // Never fails. Stills the host sends from the moment it is asked are
    // dropped until the next connect.
    QCoro::Task<> disconnect();
    // Drops the frame listener, starts asking the host to disconnect (the
    // task, which never fails, need not be awaited), and tells nobody of
    // anything after.
    QCoro::Task<> dispose();

    // Copies a "status" answer in; raises on values of the wrong type.
    void applyStatus(const engine::Value& answer);
    void ensureListen();

signals:
    void changed();

private:
    void onHostCall(const engine::codec::MethodCall& call);
    void onFrame(const engine::Value& event);
    void notify();
    // Copies the host's status in; a host that cannot say leaves things as they are.
    QCoro::Task<> syncStatus();

    engine::Messenger& messenger_;
    bool listening_ = false;
    bool available_ = false;
    bool connected_ = false;
    bool signal_ = true;
    // The source this bridge asked the host for, from the connect until the
    // disconnect: stills of any other are dropped.
    std::optional<QString> wanted_;
    QString message_;
    std::optional<QString> source_;
    QList<NdiSource> sources_;
    std::optional<NdiFrame> lastFrame_;
    FrameListener frameListener_;
    bool disposed_ = false;
};
