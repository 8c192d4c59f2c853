/*
 * Encodes a 440 Hz sine tone into a file through a GStreamer pipeline built from a text
 * description, then blocks until that pipeline reports end of stream or an error.
 */
#include "tests/plugins/audio_files.h"

#include <gst/gst.h>

#include <QFileInfo>

namespace testsupport {

bool writeToneFile(const QString& path, int tenthsOfSecond, int sampleRate) {
    gst_init(nullptr, nullptr);
    const QString suffix = QFileInfo(path).suffix();
    // Only "wav" and "ogg" are told apart; any other extension is encoded as MP3 with an ID3v2
    // header.
    const QString encoder = suffix == QLatin1String("wav") ? QStringLiteral("wavenc")
                            : suffix == QLatin1String("ogg")
                                ? QStringLiteral("vorbisenc ! oggmux")
                                : QStringLiteral("lamemp3enc ! id3v2mux");
    // Each buffer holds sampleRate / 10 samples, a tenth of a second (4410 at 44100 Hz), so
    // num-buffers = tenthsOfSecond gives the length: 15 gives 1.5 s.
    const QString description =
        QStringLiteral(
            "audiotestsrc wave=sine freq=440 volume=0.8 samplesperbuffer=%1 num-buffers=%2 ! "
            "audio/x-raw,rate=%3,channels=2 ! audioconvert ! %4 ! filesink location=\"%5\"")
            .arg(sampleRate / 10)
            .arg(tenthsOfSecond)
            .arg(sampleRate)
            .arg(encoder, path);
    GstElement* pipeline = gst_parse_launch(description.toUtf8().constData(), nullptr);
    if (!pipeline) return false;
    gst_element_set_state(pipeline, GST_STATE_PLAYING);
    GstBus* bus = gst_element_get_bus(pipeline);
    // Waits at most 30 s; on a timeout message is null and the function returns false.
    GstMessage* message = gst_bus_timed_pop_filtered(
        bus, 30 * GST_SECOND, GstMessageType(GST_MESSAGE_EOS | GST_MESSAGE_ERROR));
    const bool done = message && GST_MESSAGE_TYPE(message) == GST_MESSAGE_EOS;
    if (message) gst_message_unref(message);
    gst_object_unref(bus);
    // The pipeline is stopped before its reference is dropped, so encoding has ended before the
    // file is used.
    gst_element_set_state(pipeline, GST_STATE_NULL);
    gst_object_unref(pipeline);
    return done;
}

}  // namespace testsupport
