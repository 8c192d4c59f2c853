/*
 * Helpers that measure finished media files. decode turns any file that decodebin can read into
 * mono 48 kHz float samples. decodedSeconds takes the length from those samples, and toneShare the
 * fraction of their energy at one frequency. playerChapters reads chapter starts and titles
 * through libavformat, as a player does.
 */
#include "tests/plugins/recording_media.h"

#include <gst/app/gstappsink.h>
#include <gst/gst.h>
extern "C" {
#include <libavformat/avformat.h>
}

#include <cmath>

namespace testsupport {

namespace {

std::vector<float> decode(const std::string& path) {
    gst_init(nullptr, nullptr);
    // Mixing down to one channel at 48 kHz lets the sample count divide straight into seconds:
    // 144,000 samples are 3 s.
    GstElement* pipeline = gst_parse_launch(
        "filesrc name=in ! decodebin ! audioconvert ! audioresample"
        " ! audio/x-raw,format=F32LE,channels=1,rate=48000 ! appsink name=out sync=false",
        nullptr);
    GstElement* source = gst_bin_get_by_name(GST_BIN(pipeline), "in");
    g_object_set(source, "location", path.c_str(), nullptr);
    GstElement* sink = gst_bin_get_by_name(GST_BIN(pipeline), "out");
    gst_element_set_state(pipeline, GST_STATE_PLAYING);
    std::vector<float> samples;
    // A null sample at end of stream ends the loop.
    while (GstSample* sample = gst_app_sink_pull_sample(GST_APP_SINK(sink))) {
        GstMapInfo map;
        gst_buffer_map(gst_sample_get_buffer(sample), &map, GST_MAP_READ);
        const auto* data = reinterpret_cast<const float*>(map.data);
        samples.insert(samples.end(), data, data + map.size / sizeof(float));
        gst_buffer_unmap(gst_sample_get_buffer(sample), &map);
        gst_sample_unref(sample);
    }
    gst_element_set_state(pipeline, GST_STATE_NULL);
    gst_object_unref(source);
    gst_object_unref(sink);
    gst_object_unref(pipeline);
    return samples;
}

}  // namespace

double decodedSeconds(const std::string& path) { return double(decode(path).size()) / 48000; }

double toneShare(const std::string& path, double hertz) {
    const std::vector<float> samples = decode(path);
    // Block by block: a pause leaves a jump of phase that one sum over the
    // whole file would count against the tone.
    constexpr std::size_t kBlock = 4800;
    const double w = 2 * M_PI * hertz / 48000;
    double tone = 0, energy = 0;
    // Samples left over after the last whole 4800-sample (0.1 s) block are ignored, so a file
    // shorter than 0.1 s scores 0.
    for (std::size_t start = 0; start + kBlock <= samples.size(); start += kBlock) {
        double s1 = 0, s2 = 0, blockEnergy = 0;
        for (std::size_t i = start; i < start + kBlock; ++i) {
            // This is the Goertzel recurrence at w radians per sample; after the block, s1 and s2
            // give the squared magnitude at that frequency.
            const double s = samples[i] + 2 * std::cos(w) * s1 - s2;
            s2 = s1;
            s1 = s;
            blockEnergy += double(samples[i]) * samples[i];
        }
        // A pure tone's Goertzel power is N²A²/4 against an energy of N·A²/2.
        tone += 2 * (s1 * s1 + s2 * s2 - 2 * std::cos(w) * s1 * s2) / kBlock;
        energy += blockEnergy;
    }
    // Silence scores 0; the ratio is capped at 1 because the per-block estimate can slightly
    // exceed the measured energy.
    return energy > 0 ? std::min(1.0, tone / energy) : 0;
}

std::vector<std::pair<double, std::string>> playerChapters(const std::string& path) {
    av_log_set_level(AV_LOG_ERROR);
    AVFormatContext* context = nullptr;
    // A file that libavformat cannot open yields no chapters rather than an error.
    if (avformat_open_input(&context, path.c_str(), nullptr, nullptr) < 0) return {};
    avformat_find_stream_info(context, nullptr);
    std::vector<std::pair<double, std::string>> chapters;
    for (unsigned i = 0; i < context->nb_chapters; ++i) {
        const AVChapter* chapter = context->chapters[i];
        const AVDictionaryEntry* title = av_dict_get(chapter->metadata, "title", nullptr, 0);
        // Each start is converted from the chapter's time base to seconds; a chapter without a
        // title gets an empty string.
        chapters.emplace_back(chapter->start * av_q2d(chapter->time_base), title ? title->value : "");
    }
    avformat_close_input(&context);
    return chapters;
}

}  // namespace testsupport
