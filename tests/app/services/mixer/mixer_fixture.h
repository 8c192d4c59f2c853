/*
 * Builds the mixer on real GStreamer services for the mixer tests: a live sine source stands in
 * for the microphone, a synchronised fakesink stands in for the output, and ICE uses only
 * 127.0.0.1. SetUp gives each test a mixer whose host messages are stored in order in messages.
 * TearDown awaits disposal of whichever mixer the test left in place, so a test may replace mixer.
 * The helpers filter that log by type and turn a failed task into its text form.
 */
#pragma once

#include "app/services/mixer/mixer_operator_error.h"
#include "app/services/mixer/windows_studio_mixer.h"
#include "plugins/audio_player_gst/gst_audio_player.h"
#include "plugins/webrtc_gst/gst_webrtc_stack.h"
#include "tests/support/async.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace testsupport {

// The desktop mixer on the real GStreamer facilities, with a sine tone for
// the microphone, a silent sink for the output and ICE pinned to 127.0.0.1.
struct MixerFixture : ::testing::Test {
    // A temporary directory per test, which holds the playlist cache and tone files.
    QTemporaryDir dir;
    std::vector<Json> messages;
    std::shared_ptr<WindowsStudioMixer> mixer;

    // Returns a fresh config on each call, so a test can change one field without affecting other
    // uses.
    static gstmedia::MediaConfig standIns() {
        gstmedia::MediaConfig config;
        config.micPipeline = QStringLiteral("audiotestsrc is-live=true wave=sine freq=440 volume=0.5");
        config.audioSink = QStringLiteral("fakesink sync=true");
        config.iceLocalAddresses = {QStringLiteral("127.0.0.1")};
        return config;
    }

    // Players feed the stack's desk, as the host registers them.
    MixerDependencies dependencies(std::shared_ptr<engine::WebRtcStack> stack = nullptr,
                                   std::shared_ptr<engine::AudioPlayerFactory> players = nullptr) {
        if (!stack) stack = std::make_shared<gstmedia::GstWebRtcStack>(standIns());
        // The factory keeps only a weak pointer, so it does not keep the stack alive; once the
        // stack is gone, players get a null mix.
        std::weak_ptr<engine::WebRtcStack> weak = stack;
        // A factory passed in is used as it is and is not tied to the stack's desk.
        if (!players)
            players = std::make_shared<gstmedia::GstAudioPlayerFactory>(standIns(), [weak] {
                auto webrtc = weak.lock();
                return webrtc ? webrtc->audioMix() : nullptr;
            });
        return {stack, players, cacheFolder(), QStringLiteral("127.0.0.1")};
    }
    // The cache lives inside the temporary directory, so each test starts with an empty one.
    QString cacheFolder() const { return dir.filePath(QStringLiteral("VeltraneStudio/playlist")); }

    void SetUp() override {
        mixer = std::make_shared<WindowsStudioMixer>([this](const Json& m) { messages.push_back(m); },
                                                     dependencies());
    }
    void TearDown() override { testsupport::await(mixer->dispose()); }

    std::vector<Json> ofType(const std::string& type) const {
        std::vector<Json> found;
        for (const auto& m : messages)
            if (m.value("type", "") == type) found.push_back(m);
        return found;
    }
    Json lastTracks() const {
        auto tracks = ofType("tracks");
        // Returns an empty array when no tracks report has arrived yet.
        return tracks.empty() ? Json::array() : tracks.back()["tracks"];
    }
    std::vector<std::string> publishStates() const {
        std::vector<std::string> states;
        for (const auto& m : ofType("publish")) states.push_back(m["state"]);
        return states;
    }
    // The failure's text form, or "" when the task succeeded.
    template <class T>
    static QString failureOf(QCoro::Task<T>&& task) {
        try {
            // Runs the task to completion; only exceptions derived from std::exception are caught
            // and turned into text.
            testsupport::await(std::move(task));
        } catch (const std::exception& e) {
            return failureTextForm(e);
        }
        return {};
    }
};

}  // namespace testsupport
