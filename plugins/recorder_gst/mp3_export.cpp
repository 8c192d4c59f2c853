/*
 * Runs one MP3 export as a coroutine. start() fills the job and calls run(), which writes the ID3
 * tag into "{to}.part", builds a pipeline that decodes the recording and appends MP3 to that file,
 * and waits on finished_, which bus messages or cancel() settle. A 250 ms timer turns the pipeline
 * position into progress meanwhile. Success renames the part file and resolves done_; any failure
 * tears the pipeline down, removes the part file and fails done_.
 */
#include "plugins/recorder_gst/mp3_export.h"

#include "engine/callback.h"
#include "engine/platform_exception.h"
#include "engine/workers.h"
#include "plugins/recorder_gst/id3_tag.h"

#include <QFile>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace gstmedia {

namespace {

constexpr int kKbps = 128;
// ID3's table of contents counts its entries in one byte.
constexpr std::size_t kMaxId3Chapters = 255;

Id3Fields id3Fields(const engine::RecordingTags& tags) {
    Id3Fields fields{tags.title.toStdU16String(), tags.artist.toStdU16String(), tags.album.toStdU16String(),
                     tags.date.left(4).toStdString(), {}};
    for (std::size_t i = 0; i < tags.chapters.size() && i < kMaxId3Chapters; ++i)
        fields.chapters.push_back({tags.chapters[i].start, tags.chapters[i].end, tags.chapters[i].title.toStdU16String()});
    return fields;
}

void writeNew(const QString& path, const std::vector<std::uint8_t>& bytes) {
    // O_EXCL refuses an existing file, so a part file already at that path fails the export
    // instead of being overwritten.
    const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0) throw engine::PlatformException("export", "The export file cannot be made: " + std::string(strerror(errno)));
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            const int error = errno;
            ::close(fd);
            throw engine::PlatformException("export", "The export file cannot be written: " + std::string(strerror(error)));
        }
        done += std::size_t(n);
    }
    ::close(fd);
}

}  // namespace

std::shared_ptr<Mp3Export> Mp3Export::start(QString from, QString to, engine::RecordingTags tags) {
    std::shared_ptr<Mp3Export> job(new Mp3Export);
    job->to_ = to;
    job->part_ = to + QStringLiteral(".part");
    // The last chapter's end stands in for the length when the pipeline cannot report a duration.
    job->length_ = tags.chapters.empty() ? std::chrono::milliseconds(0) : tags.chapters.back().end;
    job->relay_ = UiRelay::create();
    job->run(std::move(from), std::move(tags));
    return job;
}

Mp3Export::~Mp3Export() {
    relay_->close();
    if (pipeline_) {
        gst_element_set_state(pipeline_, GST_STATE_NULL);
        gst_object_unref(pipeline_);
    }
}

QCoro::Task<> Mp3Export::run(QString from, engine::RecordingTags tags) {
    // Keeps the job alive until the coroutine ends, even if the caller drops its pointer.
    auto self = shared_from_this();
    std::exception_ptr failure;
    try {
        if (QFile::exists(to_))
            throw engine::PlatformException("export", "A file of that name is there already.");
        const auto tag = id3Tag(id3Fields(tags));
        const QString part = part_;
        Mp3Export* job = this;
        auto building = engine::workers::run([job, part, tag, from] {
            // The tag is written before the pipeline exists, so the MP3 data the filesink appends
            // follows it.
            writeNew(part, tag);
            job->build(from);
        });
        co_await std::move(building);
        if (cancelled_) throw engine::PlatformException("cancelled", "The export was cancelled.");
        ticker_.callOnTimeout([this] { reportProgress(); });
        ticker_.start(250);
        co_await finished_;
        ticker_.stop();
        co_await stop();
        // QFile::rename does not replace an existing file, so one created at `to` during the
        // export makes this fail.
        if (!QFile::rename(part_, to_))
            throw engine::PlatformException("export", "The export could not take its name.");
        engine::callCopy(progress_, 1.0);
        done_.resolve();
        co_return;
    } catch (...) {
        // co_await is not allowed inside a handler, so the exception is kept and the cleanup below
        // awaits instead.
        failure = std::current_exception();
    }
    ticker_.stop();
    co_await stop();
    QFile::remove(part_);
    done_.fail(failure);
}

void Mp3Export::build(const QString& from) {
    ensureGstInitialised();
    pipeline_ = gst_pipeline_new("export");
    GstElement* source = makeElement("filesrc");
    g_object_set(source, "location", QFile::encodeName(from).constData(), nullptr);
    GstElement* decode = makeElement("decodebin");
    GstElement* rest = parseBin(QStringLiteral("audioconvert ! audioresample ! lamemp3enc target=bitrate bitrate=%1 cbr=true")
                                    .arg(kKbps),
                                "The MP3 encoder");
    GstElement* sink = makeElement("filesink");
    // The tag is already at the start of the part file.
    g_object_set(sink, "location", QFile::encodeName(part_).constData(), "append", TRUE, nullptr);
    gst_bin_add_many(GST_BIN(pipeline_), source, decode, rest, sink, nullptr);
    gst_element_link(source, decode);
    gst_element_link(rest, sink);
    // decodebin adds its output pad only once it knows the stream, so linking waits for this
    // signal; only the first pad is linked.
    g_signal_connect(decode, "pad-added", G_CALLBACK(+[](GstElement*, GstPad* pad, gpointer data) {
                         GstPad* into = gst_element_get_static_pad(GST_ELEMENT(data), "sink");
                         if (!gst_pad_is_linked(into)) gst_pad_link(pad, into);
                         gst_object_unref(into);
                     }),
                     rest);
    std::weak_ptr<Mp3Export> weak = weak_from_this();
    relayBusMessages(pipeline_, relay_, [weak](GstMessage* message) {
        if (auto self = weak.lock()) self->onBusMessage(message);
    });
    // A failure here leaves pipeline_ set, and run()'s failure path tears it down through stop().
    if (gst_element_set_state(pipeline_, GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE)
        throw engine::PlatformException("export", "The export could not start.");
}

void Mp3Export::onBusMessage(GstMessage* message) {
    if (GST_MESSAGE_TYPE(message) == GST_MESSAGE_EOS) finished_.resolve();
    if (GST_MESSAGE_TYPE(message) == GST_MESSAGE_ERROR)
        finished_.fail(std::make_exception_ptr(engine::PlatformException("export", errorText(message).toStdString())));
}

void Mp3Export::reportProgress() {
    gint64 position = 0;
    gint64 duration = 0;
    if (!pipeline_ || !gst_element_query_position(pipeline_, GST_FORMAT_TIME, &position)) return;
    // Example: position 30 s of a 120 s stream reports 0.25; without a duration from the pipeline,
    // length_ in nanoseconds is used.
    if (!gst_element_query_duration(pipeline_, GST_FORMAT_TIME, &duration) || duration <= 0)
        duration = std::chrono::nanoseconds(length_).count();
    if (duration > 0) engine::callCopy(progress_, std::clamp(double(position) / double(duration), 0.0, 1.0));
}

void Mp3Export::cancel() {
    // Once done_ is settled there is nothing to cancel; failing finished_ sends run() to its
    // failure path.
    if (cancelled_ || done_.done()) return;
    cancelled_ = true;
    finished_.fail(std::make_exception_ptr(engine::PlatformException("cancelled", "The export was cancelled.")));
}

QCoro::Task<> Mp3Export::stop() {
    auto self = shared_from_this();
    // Taking the pointer first makes a second stop() return at once and keeps reportProgress from
    // querying a pipeline being torn down.
    GstElement* pipeline = std::exchange(pipeline_, nullptr);
    if (!pipeline) co_return;
    // Going to NULL can block until streaming threads stop, so it runs off the UI thread.
    co_await engine::workers::run([pipeline] {
        gst_element_set_state(pipeline, GST_STATE_NULL);
        gst_object_unref(pipeline);
    });
}

QCoro::Task<> Mp3Export::done() { co_await done_; }

}  // namespace gstmedia
