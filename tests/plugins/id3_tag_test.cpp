/*
 * Makes a short constant-bitrate MP3 with GStreamer, puts the ID3 tag built by id3Tag in front of
 * it, and reads the result back with libavformat to check the title, artist, album and chapter
 * times and titles, including non-ASCII text. Both files live in a temporary folder named after
 * the process id, which is removed at the end.
 */
#include "plugins/recorder_gst/id3_tag.h"

extern "C" {
#include <libavformat/avformat.h>
}
#include <gst/gst.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

using namespace std::chrono_literals;

namespace {

TEST(Id3Tag, PlayersReadTheChaptersAndTagsOfAnExport) {
    gst_init(nullptr, nullptr);
    const auto folder = std::filesystem::temp_directory_path() / ("id3-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    const std::string mp3 = (folder / "plain.mp3").string();
    const std::string tagged = (folder / "tagged.mp3").string();
    const std::string description = "audiotestsrc num-buffers=500 ! audio/x-raw,rate=48000,channels=2 ! audioconvert"
                                    " ! lamemp3enc target=bitrate bitrate=128 cbr=true ! filesink location=" + mp3;
    GstElement* pipeline = gst_parse_launch(description.c_str(), nullptr);
    gst_element_set_state(pipeline, GST_STATE_PLAYING);
    // Blocks with no timeout until the encoder reports end of stream or an error.
    gst_message_unref(gst_bus_timed_pop_filtered(gst_element_get_bus(pipeline), GST_CLOCK_TIME_NONE,
                                                 GstMessageType(GST_MESSAGE_EOS | GST_MESSAGE_ERROR)));
    gst_element_set_state(pipeline, GST_STATE_NULL);
    gst_object_unref(pipeline);

    // Three chapters covering 0–3 s, 3–7 s and 7–10 s; the last title mixes in non-ASCII
    // characters to check the text encoding survives.
    const auto tag = gstmedia::id3Tag({u"Sunday Service", u"Grace Church", u"Main Hall", "2025",
                                       {{0ms, 3'000ms, u"Sunday Service"},
                                        {3'000ms, 7'000ms, u"John 3:16"},
                                        {7'000ms, 10'000ms, u"Be Still — slide 1 of 3 ✝"}}});
    {
        // The tag bytes go first and the MP3 is appended after them, so the tag sits at the start
        // of the file.
        std::ofstream out(tagged, std::ios::binary);
        out.write(reinterpret_cast<const char*>(tag.data()), std::streamsize(tag.size()));
        std::ifstream in(mp3, std::ios::binary);
        out << in.rdbuf();
    }

    // Only errors are printed, keeping probe warnings out of the test output.
    av_log_set_level(AV_LOG_ERROR);
    AVFormatContext* context = nullptr;
    ASSERT_GE(avformat_open_input(&context, tagged.c_str(), nullptr, nullptr), 0);
    avformat_find_stream_info(context, nullptr);
    auto meta = [](AVDictionary* dictionary, const char* key) {
        const AVDictionaryEntry* entry = av_dict_get(dictionary, key, nullptr, 0);
        return std::string(entry ? entry->value : "");
    };
    EXPECT_EQ(meta(context->metadata, "title"), "Sunday Service");
    EXPECT_EQ(meta(context->metadata, "artist"), "Grace Church");
    EXPECT_EQ(meta(context->metadata, "album"), "Main Hall");
    ASSERT_EQ(context->nb_chapters, 3u);
    const AVChapter* last = context->chapters[2];
    // Start and end times are multiplied by the chapter's time base to give seconds, so they match
    // the 7000 ms and 10000 ms given.
    EXPECT_DOUBLE_EQ(last->start * av_q2d(last->time_base), 7.0);
    EXPECT_DOUBLE_EQ(last->end * av_q2d(last->time_base), 10.0);
    EXPECT_EQ(meta(last->metadata, "title"), "Be Still — slide 1 of 3 ✝");
    avformat_close_input(&context);
    std::filesystem::remove_all(folder);
}

}  // namespace
