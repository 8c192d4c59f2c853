/*
 * Records the mixed programme to an Ogg Opus file through a GStreamer pipeline of appsrc,
 * audioconvert, opusenc and appsink. The desk's tap pushes time-stamped float blocks into the
 * appsrc from the desk's thread, and the appsink callback on the pipeline's thread writes each
 * encoded packet to the OggOpusFile under fileMutex_, starting the file with the encoder's first
 * stream header. Failures found off the UI thread set failed_ at once and are posted to the UI
 * thread, where fail() reports them once through the stopped callback. open() comes before tap();
 * finish() ends the stream, waits for the drain, then rewrites the comments with chapters.
 */
#include "plugins/recorder_gst/programme_recording.h"

#include "engine/platform_exception.h"
#include "engine/workers.h"
#include "plugins/recorder_gst/opus_comments.h"

#include <gst/app/gstappsink.h>
#include <gst/app/gstappsrc.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <cstring>
#include <future>
#include <system_error>

namespace gstmedia {

namespace {

constexpr int kRate = 48000;
// What the pipeline may hold back while the disk is slow, before the oldest
// sound gives way: the desk never waits for the disk.
constexpr guint64 kMaxQueued = 30 * GST_SECOND;
// How long close() waits for the encoder's end of stream before it stops the pipeline anyway.
constexpr auto kDrainLimit = std::chrono::seconds(5);
// Pages are half a second: the free space is looked at every two seconds.
constexpr int kPagesPerSpaceCheck = 4;

// Errors meaning no room (no space, quota exceeded, file too large) count as a full disk; any
// other errno as a failed write.
engine::RecordingStop stopFor(int error) {
    return error == ENOSPC || error == EDQUOT || error == EFBIG ? engine::RecordingStop::DiskFull
                                                                : engine::RecordingStop::WriteFailed;
}

}  // namespace

std::shared_ptr<ProgrammeRecording> ProgrammeRecording::create(Settings settings) {
    // The constructor is private, so plain new is used; the shared_ptr must exist before open(),
    // whose callbacks take weak_from_this().
    std::shared_ptr<ProgrammeRecording> recording(new ProgrammeRecording);
    recording->relay_ = UiRelay::create();
    recording->settings_ = settings;
    return recording;
}

ProgrammeRecording::~ProgrammeRecording() {
    // Dropping the tap first stops take() pushing into source_, and the pipeline reaches NULL
    // before this object goes, so no appsink callback uses the raw this pointer handed to it.
    tap_.reset();
    if (pipeline_) {
        gst_element_set_state(pipeline_, GST_STATE_NULL);
        gst_object_unref(pipeline_);
    }
    if (source_) gst_object_unref(source_);
    relay_->close();
}

void ProgrammeRecording::open(const QString& path, const engine::RecordingTags& tags) {
    ensureGstInitialised();
    tags_ = tags;
    const QString folder = QFileInfo(path).absolutePath();
    if (!QDir().mkpath(folder))
        throw engine::PlatformException("recording", "The folder " + folder.toStdString() + " cannot be made.");
    try {
        // An existing path fails here with EEXIST, which the catch below turns into the "exists"
        // code.
        file_ = std::make_unique<OggOpusFile>(QFile::encodeName(path).toStdString());
        // A file made on a disk already below the reserve is removed at once, so a refused
        // recording leaves nothing behind.
        if (file_->freeSpace() < settings_.reserveBytes) {
            file_.reset();
            QFile::remove(path);
            throw engine::PlatformException("disk-full", "The disk is full.");
        }
    } catch (const std::system_error& e) {
        const int error = e.code().value();
        const char* code = error == EEXIST ? "exists"
                           : stopFor(error) == engine::RecordingStop::DiskFull ? "disk-full"
                                                                                : "recording";
        throw engine::PlatformException(code, e.code().message());
    }
    path_ = path;

    pipeline_ = gst_pipeline_new("recording");
    // The extra reference keeps source_ usable by take() and close() apart from the bin's own; the
    // destructor drops it.
    source_ = GST_ELEMENT(gst_object_ref(makeElement("appsrc")));
    GstCaps* caps = gst_caps_from_string(kMixCaps);
    // max-time bounds the queue by the buffers' time stamps, which is why the format is time.
    g_object_set(source_, "caps", caps, "format", GST_FORMAT_TIME, "max-time", kMaxQueued, "leaky-type",
                 2 /* downstream */, nullptr);
    gst_caps_unref(caps);
    GstElement* convert = makeElement("audioconvert");
    GstElement* encoder = makeElement("opusenc");
    g_object_set(encoder, "bitrate", settings_.bitrate, "complexity", settings_.complexity, nullptr);
    GstElement* sink = makeElement("appsink");
    // With sync off the appsink hands packets over as fast as the encoder makes them, not at their
    // play-out time.
    g_object_set(sink, "sync", FALSE, nullptr);
    gst_bin_add_many(GST_BIN(pipeline_), source_, convert, encoder, sink, nullptr);
    if (!gst_element_link_many(source_, convert, encoder, sink, nullptr))
        throw engine::PlatformException("recording", "The recording pipeline cannot be linked.");

    GstAppSinkCallbacks callbacks{};
    // On the pipeline's thread. The flow always stays OK, so a failed write never stops the
    // pipeline; failures travel through failed_ instead.
    callbacks.new_sample = [](GstAppSink* appsink, gpointer data) -> GstFlowReturn {
        GstSample* sample = gst_app_sink_pull_sample(appsink);
        if (sample) {
            static_cast<ProgrammeRecording*>(data)->write(sample);
            gst_sample_unref(sample);
        }
        return GST_FLOW_OK;
    };
    // The promise can be set only once; a second end of stream would raise future_error, which is
    // swallowed.
    callbacks.eos = [](GstAppSink*, gpointer data) {
        try {
            static_cast<ProgrammeRecording*>(data)->drained_.set_value();
        } catch (const std::future_error&) {
        }
    };
    // The pipeline goes before this object does (see the destructor).
    gst_app_sink_set_callbacks(GST_APP_SINK(sink), &callbacks, this, nullptr);
    std::weak_ptr<ProgrammeRecording> weak = weak_from_this();
    // Bus messages may arrive after this object is gone; the weak pointer lets them fall through.
    // A pipeline error ends the recording as a failed write.
    relayBusMessages(pipeline_, relay_, [weak](GstMessage* message) {
        auto self = weak.lock();
        if (self && GST_MESSAGE_TYPE(message) == GST_MESSAGE_ERROR)
            self->fail(engine::RecordingStop::WriteFailed, errorText(message));
    });
    if (gst_element_set_state(pipeline_, GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE)
        throw engine::PlatformException("recording", "The recording pipeline does not start.");
}

void ProgrammeRecording::tap(engine::AudioMix& mix) {
    // The handle is dropped before this object goes, and no call comes after.
    ProgrammeRecording* self = this;
    tap_ = mix.tapProgramme([self](const float* frames, std::size_t count) { self->take(frames, count); });
}

std::chrono::milliseconds ProgrammeRecording::position() const {
    // Only frames that were taken count, so pauses add nothing; 96000 frames give 2000 ms.
    return std::chrono::milliseconds(frames_.load() * 1000 / kRate);
}

void ProgrammeRecording::take(const float* frames, std::size_t count) {
    if (paused_.load(std::memory_order_relaxed) || failed_.load(std::memory_order_relaxed)) return;
    // Blocks are interleaved stereo floats, two per frame, copied so the desk may reuse its buffer
    // at once.
    GstBuffer* buffer = gst_buffer_new_memdup(frames, count * 2 * sizeof(float));
    // fetch_add yields the block's first frame: with 48000 frames already taken, a 480-frame block
    // is stamped at 1 s and lasts 10 ms.
    const std::int64_t at = frames_.fetch_add(std::int64_t(count));
    // Stamped on the recording's own clock: a pause leaves no gap in the file.
    GST_BUFFER_PTS(buffer) = gst_util_uint64_scale(at, GST_SECOND, kRate);
    GST_BUFFER_DURATION(buffer) = gst_util_uint64_scale(count, GST_SECOND, kRate);
    gst_app_src_push_buffer(GST_APP_SRC(source_), buffer);
}

void ProgrammeRecording::write(GstSample* sample) {
    if (failed_.load()) return;
    std::lock_guard lock(fileMutex_);
    if (!file_) return;
    try {
        // The first sample's caps carry the encoder's stream headers, the first being the
        // identification header; the comments start without chapters. A sample without headers is
        // skipped and begun_ stays false.
        if (!begun_) {
            const GstStructure* structure = gst_caps_get_structure(gst_sample_get_caps(sample), 0);
            const GValue* headers = gst_structure_get_value(structure, "streamheader");
            if (!headers || gst_value_array_get_size(headers) < 1) return;
            GstBuffer* head = gst_value_get_buffer(gst_value_array_get_value(headers, 0));
            GstMapInfo map;
            gst_buffer_map(head, &map, GST_MAP_READ);
            file_->begin({map.data, map.size}, opusComments(tags_, false));
            gst_buffer_unmap(head, &map);
            begun_ = true;
        }
        GstBuffer* buffer = gst_sample_get_buffer(sample);
        GstMapInfo map;
        if (!buffer || !gst_buffer_map(buffer, &map, GST_MAP_READ)) return;
        const int pages = file_->pagesWritten();
        file_->add({map.data, map.size});
        gst_buffer_unmap(buffer, &map);
        bytes_ = file_->bytesWritten();
        // A changed page count means this packet flushed a page; only then does the space check
        // counter move.
        if (file_->pagesWritten() != pages && ++pagesSinceSpaceCheck_ >= kPagesPerSpaceCheck) {
            pagesSinceSpaceCheck_ = 0;
            if (file_->freeSpace() < settings_.reserveBytes)
                failLater(engine::RecordingStop::DiskFull, QStringLiteral("The disk is nearly full."));
        }
    } catch (const std::system_error& e) {
        // The failing call's errno decides between DiskFull and WriteFailed.
        failLater(stopFor(e.code().value()), QString::fromStdString(e.code().message()));
    }
}

// failed_ stops take() and write() at once; the report waits for the UI thread, where the weak
// pointer drops it if the recording is gone.
void ProgrammeRecording::failLater(engine::RecordingStop reason, const QString& detail) {
    failed_ = true;
    relay_->post([weak = weak_from_this(), reason, detail] {
        if (auto self = weak.lock()) self->fail(reason, detail);
    });
}

void ProgrammeRecording::fail(engine::RecordingStop reason, const QString& detail) {
    failed_ = true;
    tap_.reset();
    if (finishing_) return;
    // Exchanging the callback out makes it run at most once, however many failures arrive.
    if (auto callback = std::exchange(stopped_, {})) callback(reason, detail);
}

QCoro::Task<> ProgrammeRecording::finish(engine::RecordingTags tags) {
    // self keeps this object alive across the await, since close() runs on a worker with a raw
    // pointer.
    auto self = shared_from_this();
    finishing_ = true;
    // With the callback and the tap cleared first, a failure during the drain is not reported as a
    // stop, and no block arrives after the end of stream.
    stopped_ = {};
    tap_.reset();
    ProgrammeRecording* recording = this;
    auto closing = engine::workers::run([recording, tags] { recording->close(tags); });
    co_await std::move(closing);
}

void ProgrammeRecording::close(const engine::RecordingTags& tags) {
    // What the pipeline still holds reaches the file first.
    std::future<void> drained = drained_.get_future();
    // The end of stream flows through the encoder to the appsink, whose eos callback sets
    // drained_; after five seconds the pipeline is stopped regardless.
    gst_app_src_end_of_stream(GST_APP_SRC(source_));
    drained.wait_for(kDrainLimit);
    // Stopping the pipeline before taking the lock means no write() can run while the file is
    // finished.
    gst_element_set_state(pipeline_, GST_STATE_NULL);
    std::lock_guard lock(fileMutex_);
    if (!file_) return;
    if (!begun_) {
        // Nothing was heard: no empty file is left behind.
        file_.reset();
        QFile::remove(path_);
        return;
    }
    try {
        // Now with chapters; fields that do not fit in the fixed-size comment header are left out
        // from the end.
        file_->finish(opusComments(tags, true));
    } catch (const std::system_error& e) {
        // After a full disk the end may not be written; what was written plays.
        if (!failed_) throw engine::PlatformException("recording", e.code().message());
    }
    file_.reset();
}

}  // namespace gstmedia
