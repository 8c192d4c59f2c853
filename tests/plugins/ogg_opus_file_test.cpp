/*
 * Checks OggOpusFile against packets from a real GStreamer Opus encoder. encodeTone supplies an
 * Opus head and the encoded packets, and each test writes them through begin, add and finish. The
 * result is read back three ways: by decoding it (decodedSeconds), by gstmedia::oggOpusDuration,
 * and by a player's chapter reader. The cases are a finished file, a file left unfinished and then
 * cut short, writes that fail partway, an existing target, and a comment packet too small for its
 * fields. Each test writes into a per-process temporary folder, which TearDown removes.
 */
#include "plugins/recorder_gst/ogg_opus_file.h"
#include "tests/plugins/recording_media.h"

#include <gst/app/gstappsink.h>
#include <gst/gst.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <sys/resource.h>
#include <filesystem>
#include <fstream>
#include <system_error>

using namespace std::chrono_literals;
using gstmedia::OggOpusFile;

namespace {

// The first buffer of the encoder's streamheader array, then each encoded packet in arrival order,
// copied out of their GStreamer buffers.
struct Encoded {
    std::vector<std::uint8_t> head;
    std::vector<std::vector<std::uint8_t>> packets;
};

// Packets of a real Opus encoder: a 440 Hz tone of `seconds`.
Encoded encodeTone(int seconds) {
    gst_init(nullptr, nullptr);
    // At 960 samples per buffer and 48 kHz, each buffer is 20 ms, so seconds * 50 buffers give the
    // length asked for (3 s is 150 buffers); sync=false lets the appsink take buffers as fast as
    // the encoder makes them.
    const std::string description = "audiotestsrc num-buffers=" + std::to_string(seconds * 50) +
                                    " samplesperbuffer=960 freq=440 ! audio/x-raw,rate=48000,channels=2 ! audioconvert"
                                    " ! opusenc bitrate=128000 ! appsink name=out sync=false";
    GstElement* pipeline = gst_parse_launch(description.c_str(), nullptr);
    GstElement* sink = gst_bin_get_by_name(GST_BIN(pipeline), "out");
    gst_element_set_state(pipeline, GST_STATE_PLAYING);
    Encoded out;
    // A null sample at end of stream ends the loop once num-buffers is used up.
    while (GstSample* sample = gst_app_sink_pull_sample(GST_APP_SINK(sink))) {
        // The head is copied only from the first sample's caps.
        if (out.head.empty()) {
            const GValue* headers = gst_structure_get_value(gst_caps_get_structure(gst_sample_get_caps(sample), 0), "streamheader");
            GstBuffer* head = gst_value_get_buffer(gst_value_array_get_value(headers, 0));
            GstMapInfo map;
            gst_buffer_map(head, &map, GST_MAP_READ);
            out.head.assign(map.data, map.data + map.size);
            gst_buffer_unmap(head, &map);
        }
        GstMapInfo map;
        gst_buffer_map(gst_sample_get_buffer(sample), &map, GST_MAP_READ);
        out.packets.emplace_back(map.data, map.data + map.size);
        gst_buffer_unmap(gst_sample_get_buffer(sample), &map);
        gst_sample_unref(sample);
    }
    gst_element_set_state(pipeline, GST_STATE_NULL);
    gst_object_unref(sink);
    gst_object_unref(pipeline);
    return out;
}

class OggOpusFileTest : public ::testing::Test {
protected:
    std::string path(const char* name) { return (folder_ / name).string(); }
    // The folder is named by process id so separate test processes do not share files; each
    // fixture instance creates it again.
    std::filesystem::path folder_ = [] {
        auto folder = std::filesystem::temp_directory_path() / ("ogg-opus-" + std::to_string(::getpid()));
        std::filesystem::create_directories(folder);
        return folder;
    }();
    void TearDown() override { std::filesystem::remove_all(folder_); }
};

TEST_F(OggOpusFileTest, AFinishedFilePlaysWholeWithItsChapters) {
    const Encoded tone = encodeTone(3);
    const std::string file = path("whole.opus");
    {
        // The block ends before the checks, so out's destructor has run before the file is read
        // back.
        OggOpusFile out(file);
        out.begin(tone.head, {"test", {"TITLE=Sunday"}});
        for (const auto& packet : tone.packets) out.add(packet);
        // The finished comments carry five fields (the title, two chapter starts and two chapter
        // names), and finish is expected to return 5.
        EXPECT_EQ(out.finish({"test", {"TITLE=Sunday", "CHAPTER001=00:00:00.000", "CHAPTER001NAME=Sunday",
                                       "CHAPTER002=00:00:01.500", "CHAPTER002NAME=John 3:16"}}),
                  5u);
    }
    // 0.03 s is one and a half 20 ms packets.
    EXPECT_NEAR(testsupport::decodedSeconds(file), 3.0, 0.03);
    EXPECT_NEAR(gstmedia::oggOpusDuration(file).value_or(0ms).count() / 1000.0, 3.0, 0.03);
    const auto chapters = testsupport::playerChapters(file);
    ASSERT_EQ(chapters.size(), 2u);
    // The start 00:00:01.500 reads back as 1.5 seconds with its name.
    EXPECT_EQ(chapters[1], std::make_pair(1.5, std::string("John 3:16")));
}

TEST_F(OggOpusFileTest, AFileCutAnywherePlaysUpToTheCut) {
    const Encoded tone = encodeTone(4);
    const std::string file = path("cut.opus");
    // out lives until the test ends, so the file is read while the writer still holds it and
    // finish has never run.
    OggOpusFile out(file);
    out.begin(tone.head, {"test", {}});
    for (const auto& packet : tone.packets) out.add(packet);
    // Never finished, as after a kill; then cut inside a page, as after a power cut.
    const auto size = std::filesystem::file_size(file);
    // Removing the last 1000 bytes cuts into the final page, yet more than 3 of the 4 seconds must
    // still decode.
    std::filesystem::resize_file(file, size - 1000);
    const double played = testsupport::decodedSeconds(file);
    EXPECT_GT(played, 3.0);
    EXPECT_LT(played, 4.0);
    const auto length = gstmedia::oggOpusDuration(file);
    ASSERT_TRUE(length);
    // Without the ending that finish writes, the computed duration must still match what decodes
    // to within 50 ms.
    EXPECT_NEAR(length->count() / 1000.0, played, 0.05);
}

TEST_F(OggOpusFileTest, AFileThatCannotGrowStopsAsADiskFull) {
    const Encoded tone = encodeTone(3);
    // A file-size limit fails writes as a full disk does, without a disk to fill.
    const auto previous = std::signal(SIGXFSZ, SIG_IGN);
    rlimit limit{};
    getrlimit(RLIMIT_FSIZE, &limit);
    // Only the soft limit is lowered, and the hard maximum is kept, so the old soft limit can be
    // set back afterwards.
    const rlimit small{100'000, limit.rlim_max};
    setrlimit(RLIMIT_FSIZE, &small);
    int error = 0;
    // The writer is expected to throw a std::system_error carrying errno.
    try {
        OggOpusFile out(path("limited.opus"));
        out.begin(tone.head, {"test", {}});
        for (const auto& packet : tone.packets) out.add(packet);
    } catch (const std::system_error& e) {
        error = e.code().value();
    }
    // The limit and handler are restored before the file is read back and before TearDown removes
    // the folder.
    setrlimit(RLIMIT_FSIZE, &limit);
    std::signal(SIGXFSZ, previous);
    EXPECT_EQ(error, EFBIG);
    // What was written before still plays.
    EXPECT_GT(testsupport::decodedSeconds(path("limited.opus")), 0.5);
}

TEST_F(OggOpusFileTest, AnExistingFileIsNeverOverwritten) {
    const std::string file = path("taken.opus");
    std::ofstream(file) << "keep";
    // Constructing the writer alone must throw on an existing path, and the file's content must
    // stay.
    EXPECT_THROW(OggOpusFile{file}, std::system_error);
    std::ifstream in(file);
    std::string kept;
    in >> kept;
    EXPECT_EQ(kept, "keep");
}

TEST_F(OggOpusFileTest, TooManyChaptersAreLeftOutFromTheEnd) {
    gstmedia::OpusComments comments{"test", {}};
    // Each field is over 50 bytes; the test expects more than 1000 of the 2000 to fit, but not
    // all.
    for (int i = 0; i < 2000; ++i) comments.fields.push_back("CHAPTER" + std::to_string(i) + "NAME=" + std::string(40, 'x'));
    std::size_t kept = 0;
    // kept receives the number of fields written; fields are left out from the end, and the packet
    // is exactly the size asked for.
    const auto packet = gstmedia::opusCommentPacket(comments, OggOpusFile::kCommentPacketSize, kept);
    EXPECT_EQ(packet.size(), OggOpusFile::kCommentPacketSize);
    EXPECT_GT(kept, 1000u);
    EXPECT_LT(kept, 2000u);
}

}  // namespace
