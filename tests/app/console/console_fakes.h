/*
 * FakeMixerEngine stands in for the desktop mixer. It answers through the emitter that attach()
 * hands it; attach() must come first, because calling an empty std::function throws. Public flags
 * and fields let a test make a call throw, decide the permission prompt's answer, or slow answers
 * down with latency. Method calls are recorded in calls, and gains and queued tracks in their own
 * fields, so a test can check what the console asked for. FakeFilePicker and FakeShare keep a
 * queue or a log of their own in the same way.
 */
#pragma once

// Stand-ins for what the console runs on: the mixer engine, folders, the file
// picker and the share facility. The service is a real scripted HTTP server.

#include "app/models/failure.h"
#include "app/services/mixer/mixer_engine.h"
#include "engine/facilities/file_picker.h"
#include "engine/facilities/folders.h"
#include "engine/facilities/share.h"
#include "engine/platform_exception.h"

#include <QCoroTimer>
#include <QSet>
#include <QStringList>
#include <QTemporaryDir>
#include <nlohmann/json.hpp>

namespace consoletest {

// A mixer engine that reports like the desktop one and records what it was asked.
class FakeMixerEngine : public MixerEngine {
public:
    // The bridge hands its emitter over when it makes the engine.
    void attach(MixerEmitter emitter) { emit_ = std::move(emitter); }

    // refreshMicPermission() returns this value. requestMicAccess() changes it only when it reads
    // "notDetermined".
    QString permission = QStringLiteral("authorized");
    QString operatorAnswer = QStringLiteral("authorized");  // to the permission prompt
    std::optional<QString> inputFailure;                     // setInputDevice raises it, as the platform does
    bool startFails = false;
    bool armFails = false;
    bool listFails = false;
    bool stopFails = false;
    std::optional<QString> goLiveFailure;  // an AppException with this message
    QSet<QString> failingTracks;           // queueTrack raises for these ids
    // listDevices() sends these inputs with "default" as the selected one, whatever the list
    // holds.
    Json inputs = Json::array({{{"deviceId", "default"}, {"label", "Default"}}});
    Json outputs = Json::array({{{"deviceId", "spk"}, {"label", "Speakers"}}});

    // How long each answer takes, as the desktop engine's do; none: at once.
    std::function<std::chrono::milliseconds()> latency;
    // This is the number of answers still waiting out their latency. It is above zero while a
    // request is in flight.
    int inFlight = 0;
    // The WHIP address being published to; empty when not publishing.
    QString publishing;

    // Not every method appends here: listDevices, listOutputs, queueTrack, setGains and dispose
    // leave no entry.
    QStringList calls;  // e.g. "armMic", "setInputDevice:none", "goLive:url"
    struct Queued {
        std::optional<qint64> assetId;
        QString trackId, title, source;
    };
    std::vector<Queued> queued;
    // Each value keeps its last setting when a later call passes nullopt for it. gainCalls counts
    // every call, even one that sets nothing.
    std::optional<double> lastMaster, lastPlaylist, lastMic;
    int gainCalls = 0;

    QCoro::Task<> start() override {
        calls << QStringLiteral("start");
        // It throws before "ready" is sent, so a failed start never reports ready.
        if (startFails) throw engine::PlatformException("engine", std::string("Audio engine unavailable"));
        emit_(Json{{"type", "ready"}});
        co_return;
    }
    QCoro::Task<> listDevices() override {
        if (listFails) throw engine::PlatformException("devices", std::string("No audio devices"));
        emit_(Json{{"type", "devices"}, {"inputs", inputs}, {"selected", "default"}});
        co_return;
    }
    QCoro::Task<> listOutputs() override {
        emit_(Json{{"type", "outputs"}, {"outputs", outputs}});
        co_return;
    }
    QCoro::Task<> reloadDevices() override {
        calls << QStringLiteral("reloadDevices");
        // A reload sends a "devices" message and then an "outputs" message, in that order.
        co_await listDevices();
        co_await listOutputs();
    }
    QCoro::Task<> setOutputDevice(QString id) override {
        calls << QStringLiteral("setOutputDevice:") + id;
        co_return;
    }
    QString refreshMicPermission() const override { return permission; }
    // As the platform does: only an undecided permission asks the operator,
    // and their answer is kept.
    QCoro::Task<bool> requestMicAccess() override {
        calls << QStringLiteral("requestMicAccess");
        // Only an undecided permission takes the operator's answer. "denied" stays denied and
        // makes this return false.
        if (permission == QLatin1String("notDetermined")) permission = operatorAnswer;
        co_return permission == QLatin1String("authorized");
    }
    QCoro::Task<> armMic(std::optional<QString> deviceId) override {
        calls << QStringLiteral("armMic");
        if (armFails) throw engine::PlatformException("input", std::string("No input device"));
        (void)deviceId;
        co_return;
    }
    QCoro::Task<> setInputDevice(QString id) override {
        calls << QStringLiteral("setInputDevice:") + id;
        if (inputFailure) throw engine::PlatformException("input", inputFailure->toStdString());
        co_return;
    }
    QCoro::Task<> goLive(QString whipUrl) override {
        calls << QStringLiteral("goLive:") + whipUrl;
        // The call is recorded before the wait, and a failure comes after it, so publishing is
        // left unchanged when goLive throws.
        co_await answerLater();
        if (goLiveFailure) throw AppException(*goLiveFailure);
        publishing = whipUrl;
    }
    QCoro::Task<> stopPublish() override {
        calls << QStringLiteral("stopPublish");
        co_await answerLater();
        if (stopFails) throw AppException(QStringLiteral("The publication would not stop."));
        publishing.clear();
    }
    QCoro::Task<> dispose() override { co_return; }

    QCoro::Task<QString> queueTrack(std::optional<qint64> assetId, std::optional<QString>, QString trackId,
                                    std::optional<QString>, QString title, QString source) override {
        co_await answerLater();
        if (failingTracks.contains(trackId))
            throw AppException(QStringLiteral("Could not queue that track. Exception: That audio file is gone."));
        queued.push_back({assetId, trackId, title, source});
        // A track queued again under the same id is removed, then added at the end. Queuing "a"
        // twice leaves one "a", but queued holds two entries. The full list is sent each time.
        std::erase_if(tracks_, [&](const Json& t) { return t["id"] == trackId.toStdString(); });
        tracks_.push_back({{"id", trackId.toStdString()}, {"title", title.toStdString()}, {"ready", true}});
        emitTracks();
        co_return source;
    }
    QCoro::Task<> play(QString trackId) override {
        calls << QStringLiteral("play:") + trackId;
        // The id "missing" always fails, whatever has been queued.
        if (trackId == QLatin1String("missing"))
            throw engine::PlatformException("play", std::string("Track not found"));
        co_return;
    }
    QCoro::Task<> pause(QString trackId) override {
        calls << QStringLiteral("pause:") + trackId;
        co_return;
    }
    QCoro::Task<> remove(QString trackId) override {
        calls << QStringLiteral("remove:") + trackId;
        co_await answerLater();
        // Removing an unknown id still sends a "tracks" message with the list unchanged.
        std::erase_if(tracks_, [&](const Json& t) { return t["id"] == trackId.toStdString(); });
        emitTracks();
        co_return;
    }
    QCoro::Task<> clearTracks() override {
        calls << QStringLiteral("clearTracks");
        co_await answerLater();
        tracks_.clear();
        emitTracks();
    }
    void setGains(std::optional<double> master, std::optional<double> playlist,
                  std::optional<double> mic) override {
        ++gainCalls;
        if (master) lastMaster = master;
        if (playlist) lastPlaylist = playlist;
        if (mic) lastMic = mic;
    }
    void setCues(std::optional<bool> playlist, std::optional<bool> mic) override {
        calls << QStringLiteral("setCues:") + flags(playlist, mic);
    }
    void setMutes(std::optional<bool> playlist, std::optional<bool> mic) override {
        calls << QStringLiteral("setMutes:") + flags(playlist, mic);
    }
    void setMono(bool mono) override { calls << QStringLiteral("setMono:%1").arg(mono); }
    void setPlaylistToListeners(bool on) override { calls << QStringLiteral("playlistToListeners:%1").arg(on); }

    void emitMessage(const Json& message) { emit_(message); }

private:
    QCoro::Task<> answerLater() {
        // With no latency every answer is given at once, and inFlight stays at zero.
        if (!latency) co_return;
        ++inFlight;
        co_await QCoro::sleepFor(latency());
        --inFlight;
    }
    // "playlist,mic", each "1", "0" or "none".
    static QString flags(std::optional<bool> playlist, std::optional<bool> mic) {
        // For example, (true, nullopt) gives "1,none".
        auto one = [](std::optional<bool> flag) { return flag ? QString::number(*flag) : QStringLiteral("none"); };
        return one(playlist) + QLatin1Char(',') + one(mic);
    }
    void emitTracks() { emit_(Json{{"type", "tracks"}, {"tracks", tracks_}}); }
    MixerEmitter emit_;
    std::vector<Json> tracks_;
};

class FakeFolders : public engine::Folders {
public:
    // Every path lies inside a temporary directory that is removed with the fake. The subfolders
    // themselves are not created here.
    QTemporaryDir dir;
    QString applicationSupport() const override { return dir.filePath(QStringLiteral("support")); }
    QString temporary() const override { return dir.filePath(QStringLiteral("tmp")); }
    QString music() const override { return dir.filePath(QStringLiteral("music")); }
};

// Answers each pick with the next queued answer (nothing when none is left).
class FakeFilePicker : public engine::FilePicker {
public:
    std::vector<std::optional<engine::PickedFile>> answers;
    std::vector<QStringList> askedExtensions;
    QList<engine::PickKind> askedKinds;
    // Every pick is recorded, even when no answer is left, and answers are used from the front.
    QCoro::Task<std::optional<engine::PickedFile>> pickFile(engine::PickKind kind, QStringList extensions) override {
        askedExtensions.push_back(extensions);
        askedKinds.append(kind);
        if (answers.empty()) co_return std::nullopt;
        auto next = answers.front();
        answers.erase(answers.begin());
        co_return next;
    }
};

class FakeShare : public engine::Share {
public:
    QString clipboard;
    QStringList shared;
    void setClipboardText(const QString& text) override { clipboard = text; }
    // Each shared text is appended to shared, and the clipboard keeps only the last text set.
    QCoro::Task<> shareText(QString text) override {
        shared << text;
        co_return;
    }
};

}  // namespace consoletest
