#include "plugins/audio_player_gst/gst_audio_player.h"
#include "plugins/gst_common/audio_fanout.h"
#include "plugins/gst_common/gst_support.h"
#include "plugins/webrtc_gst/studio_graph.h"
#include "tests/plugins/audio_files.h"
#include "tests/support/async.h"

#include <gst/app/gstappsink.h>

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <algorithm>

#include <atomic>
#include <cmath>

using namespace std::chrono_literals;

namespace {

// Stands where the headphones output would: counts the blocks the monitor
// mix hands on and keeps their loudest sample.
class Headphones {
public:
    explicit Headphones(gstmedia::AudioFanout& fanout) : fanout_(fanout) {
        pipeline_ = gst_pipeline_new(nullptr);
        source_ = gstmedia::makeFanoutSource("heard");
        GstElement* sink = gstmedia::makeElement("appsink");
        gst_bin_add_many(GST_BIN(pipeline_), source_, sink, nullptr);
        gst_element_link(source_, sink);
        GstAppSinkCallbacks callbacks{};
        callbacks.new_sample = [](GstAppSink* sink, gpointer data) -> GstFlowReturn {
            auto* self = static_cast<Headphones*>(data);
            GstSample* sample = gst_app_sink_pull_sample(sink);
            GstMapInfo map;
            GstBuffer* buffer = sample ? gst_sample_get_buffer(sample) : nullptr;
            if (buffer && gst_buffer_map(buffer, &map, GST_MAP_READ)) {
                const auto* samples = reinterpret_cast<const float*>(map.data);
                float loudest = 0;
                for (std::size_t i = 0; i < map.size / sizeof(float); ++i)
                    loudest = std::max(loudest, std::fabs(samples[i]));
                self->loudest_ = std::max(self->loudest_.load(), loudest);
                ++self->blocks_;
                gst_buffer_unmap(buffer, &map);
            }
            if (sample) gst_sample_unref(sample);
            return GST_FLOW_OK;
        };
        gst_app_sink_set_callbacks(GST_APP_SINK(sink), &callbacks, this, nullptr);
        gst_element_set_state(pipeline_, GST_STATE_PLAYING);
        fanout_.add(source_);
    }
    ~Headphones() {
        fanout_.remove(source_);
        gst_element_set_state(pipeline_, GST_STATE_NULL);
        gst_object_unref(pipeline_);
    }
    int blocks() const { return blocks_; }
    // The loudest sample since the last call.
    float takeLoudest() { return loudest_.exchange(0); }

private:
    gstmedia::AudioFanout& fanout_;
    GstElement* pipeline_;
    GstElement* source_;
    std::atomic<int> blocks_{0};
    std::atomic<float> loudest_{0};
};

struct HeadphonesFixture : ::testing::Test {
    std::shared_ptr<gstmedia::StudioGraph> graph = gstmedia::StudioGraph::create([] {
        gstmedia::MediaConfig config;
        config.micPipeline = QStringLiteral("audiotestsrc is-live=true wave=sine freq=440 volume=0.5");
        config.audioSink = QStringLiteral("fakesink sync=true");
        return config;
    }());
    Headphones headphones{graph->monitorFanout()};

    // True when nothing more reaches the headphones once what was under way is through.
    bool fallsSilent() {
        testsupport::waitUntil([] { return false; }, 150ms);
        const int blocks = headphones.blocks();
        testsupport::waitUntil([] { return false; }, 300ms);
        return headphones.blocks() == blocks;
    }
};

// The monitor mix runs only while something can be heard on it, and each
// run starts from its first sound: a restart does not first mix the pause.
TEST_F(HeadphonesFixture, AreMixedOnlyWhileTheMicrophoneIsCued) {
    auto mic = testsupport::await(graph->capture(QString()));
    graph->setMicTrack(mic);
    graph->setMic({1.0, false, 0.0});
    testsupport::waitUntil([] { return false; }, 300ms);
    EXPECT_EQ(headphones.blocks(), 0);

    for (int cue = 0; cue < 2; ++cue) {
        graph->setMic({1.0, false, 1.0});
        ASSERT_TRUE(testsupport::waitUntil([&] { return headphones.takeLoudest() > 0.45f; }));
        const int first = headphones.blocks();
        testsupport::waitUntil([] { return false; }, 400ms);
        // 40 ms blocks: about ten in 400 ms; a mixed pause would add dozens at once.
        EXPECT_LT(headphones.blocks() - first, 20) << "run " << cue;
        graph->setMic({1.0, false, 0.0});
        EXPECT_TRUE(fallsSilent()) << "run " << cue;
        testsupport::waitUntil([] { return false; }, 1s);
    }
    testsupport::await(mic->stop());
}

// A player says when it plays: its track is heard on the headphones while it
// plays and the mix stops once it pauses. The microphone, armed but not
// cued, is not heard meanwhile.
TEST_F(HeadphonesFixture, HearAPlayingTrackUntilItPauses) {
    auto mic = testsupport::await(graph->capture(QString()));
    graph->setMicTrack(mic);
    graph->setMic({1.0, false, 0.0});
    graph->setPlaylist({1.0, false, 1.0}, false);
    QTemporaryDir dir;
    const QString file = dir.filePath("tone.wav");
    ASSERT_TRUE(testsupport::writeToneFile(file, 50));
    gstmedia::GstAudioPlayerFactory players(gstmedia::MediaConfig{}, [this] { return graph; });
    auto player = players.createPlayer();
    testsupport::await(player->load(file));
    testsupport::waitUntil([] { return false; }, 300ms);
    EXPECT_EQ(headphones.blocks(), 0);

    testsupport::await(player->play());
    EXPECT_TRUE(testsupport::waitUntil([&] { return headphones.takeLoudest() > 0.75f; }));
    testsupport::await(player->pause());
    EXPECT_TRUE(fallsSilent());
    testsupport::await(player->release());
    testsupport::await(mic->stop());
}

// Listening back while live: a headphones player is heard on the headphones,
// also when it starts while the microphone is cued (the monitor mix already
// runs), and never by listeners, even with the playlist sent to them at full
// level. A playlist player of the same file is heard by them.
TEST_F(HeadphonesFixture, AHeadphonesPlayerIsNeverHeardByListeners) {
    std::atomic<float> programmeLoudest{0};
    std::atomic<int> programmeBlocks{0};
    auto tap = graph->tapProgramme([&](const float* frames, std::size_t count) {
        float loudest = 0;
        for (std::size_t i = 0; i < 2 * count; ++i) loudest = std::max(loudest, std::fabs(frames[i]));
        programmeLoudest = std::max(programmeLoudest.load(), loudest);
        ++programmeBlocks;
    });
    auto mic = testsupport::await(graph->capture(QString()));
    graph->setMicTrack(mic);
    graph->setMic({1.0, true, 0.1});  // muted for listeners, quietly cued
    graph->setPlaylist({1.0, false, 0.0}, true);
    ASSERT_TRUE(testsupport::waitUntil([&] { return headphones.blocks() > 0; }));
    QTemporaryDir dir;
    const QString file = dir.filePath("tone.wav");
    ASSERT_TRUE(testsupport::writeToneFile(file, 30));
    gstmedia::GstAudioPlayerFactory players(gstmedia::MediaConfig{}, [this] { return graph; });

    auto listening = players.createHeadphonesPlayer();
    testsupport::await(listening->load(file));
    headphones.takeLoudest();
    programmeLoudest = 0;
    const int blocksBefore = programmeBlocks;
    testsupport::await(listening->play());
    EXPECT_TRUE(testsupport::waitUntil([&] { return headphones.takeLoudest() > 0.75f; }));
    EXPECT_TRUE(testsupport::waitUntil([&] { return listening->position() > 1s; }));
    EXPECT_TRUE(testsupport::waitUntil([&] {
        return listening->processingState() == engine::AudioPlayer::ProcessingState::Completed;
    }));
    EXPECT_GT(programmeBlocks - blocksBefore, 40);  // three seconds of programme went by
    EXPECT_EQ(programmeLoudest.load(), 0.0f);
    testsupport::await(listening->release());

    auto playlist = players.createPlayer();
    testsupport::await(playlist->load(file));
    testsupport::await(playlist->play());
    EXPECT_TRUE(testsupport::waitUntil([&] { return programmeLoudest.load() > 0.75f; }));
    testsupport::await(playlist->release());
    testsupport::await(mic->stop());
}

}  // namespace
