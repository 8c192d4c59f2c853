#include "engine/method_channel.h"
#include "engine/platform_exception.h"
#include "host/ndi/ndi_receiver_service.h"
#include "tests/support/async.h"
#include "tests/support/ndi_standin_host.h"

#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

using namespace std::chrono_literals;
using engine::Value;
using engine::ValueList;
using engine::ValueMap;

namespace {

const char* const kInstallHint = "Install NDI Tools / NDI Runtime, then restart Studio.";

// The service on the native end of a channel pair, the stand-in runtime
// behind it, and the app's end recording what the host sends.
class NdiService : public ::testing::Test {
protected:
    void SetUp() override {
        // Pairing happens before start() builds the service on the native messenger, so the
        // service's calls reach the app end from the first one on.
        engine::Messenger::pair(native, app);
        channel.setMethodCallHandler(
            [this](const engine::codec::MethodCall& call, std::shared_ptr<engine::MethodResult> r) {
                // Every call from the service is kept for sent(), and each is answered with
                // success so that the service's own invokes do not fail.
                received.push_back(call);
                r->success();
            });
        setenv("VELTRANE_NDI_STANDIN_JOURNAL", QFile::encodeName(journalPath).constData(), 1);
        unsetenv("VELTRANE_NDI_STANDIN_INIT");
    }
    void TearDown() override {
        service.reset();
        EXPECT_FALSE(journal().join('\n').contains("error")) << journal().join('\n').toStdString();
    }

    void start(const char* sources, QStringList candidates = {QStringLiteral(NDI_STANDIN)}) {
        setenv("VELTRANE_NDI_STANDIN_SOURCES", sources, 1);
        service = std::make_unique<NdiReceiverService>(native, &window,
                                                       NdiServiceOptions{candidates, 300ms});
        window.service = service.get();
    }
    Value call(std::string method, Value arguments = {}) {
        return testsupport::await(channel.invoke(std::move(method), std::move(arguments)));
    }
    static Value named(const char* name) { return Value(ValueMap{{Value("name"), Value(name)}}); }
    static std::string text(const Value& map, const char* key) {
        const Value* v = map.find(key);
        // A missing key or a non-text value gives "<missing>", so a comparison fails with a
        // readable value instead of crashing.
        return v && v->getIf<std::string>() ? *v->getIf<std::string>() : "<missing>";
    }
    static bool flag(const Value& map, const char* key) {
        const Value* v = map.find(key);
        // A missing or non-boolean value also reads as false, so EXPECT_FALSE on a flag cannot
        // tell false from absent.
        return v && v->getIf<bool>() && *v->getIf<bool>();
    }
    std::vector<Value> sent(const std::string& method) const {
        std::vector<Value> out;
        // Collects the arguments of every call the service made with this method name, in the
        // order they arrived.
        for (const auto& c : received)
            if (c.method == method) out.push_back(c.arguments);
        return out;
    }
    bool waitForFrames(std::size_t count) {
        // Waits for at least `count` frames, because more may arrive during the wait. It gives up
        // after 5 s.
        return testsupport::waitUntil([&] { return sent("frame").size() >= count; }, 5s);
    }
    static QImage decoded(const Value& frame) {
        // The frame map carries the picture as JPEG bytes under "jpeg".
        const auto* jpeg = frame.find("jpeg")->getIf<engine::Bytes>();
        return QImage::fromData(jpeg->data(), int(jpeg->size()), "JPEG");
    }
    QStringList journal() const {
        QFile f(journalPath);
        // A journal that does not exist yet reads as no lines.
        if (!f.open(QIODevice::ReadOnly)) return {};
        return QString::fromUtf8(f.readAll()).split('\n', Qt::SkipEmptyParts);
    }
    // How many pictures the stand-in produced for the receiver it destroyed.
    int framesCaptured() const {
        for (const QString& line : journal())
            if (line.startsWith("recv_destroy")) return line.section(' ', -2, -2).toInt();
        return -1;
    }
    // Lets a source run long enough to have sent many pictures.
    static void runFor(std::chrono::milliseconds time) {
        // The condition is never true, so this just runs the event loop for the whole time and
        // lets frame and status calls arrive.
        testsupport::waitUntil([] { return false; }, time);
    }

    QTemporaryDir dir;
    QString journalPath = dir.filePath("journal");
    engine::Messenger native;
    engine::Messenger app;
    testsupport::NdiHostWindow window;
    std::unique_ptr<NdiReceiverService> service;
    engine::MethodChannel channel{app, "veltrane/ndi"};
    std::vector<engine::codec::MethodCall> received;
};

std::pair<std::string, std::string> failureOf(std::function<void()> action) {
    try {
        action();
    } catch (const engine::PlatformException& e) {
        return {e.code(), e.message().value_or("<none>")};
    }
    return {"<no failure>", ""};
}

}  // namespace

TEST_F(NdiService, ConnectRefusals) {
    start("STAGE (Still)|still|size=64x36;LOCKED (Refused)|refuse");
    const std::pair<std::string, std::string> badArgs{"bad_args", "NDI source name required"};
    // An empty name, no argument, an integer and a map without a name are all refused with the
    // same bad_args pair.
    for (const Value& arguments : {named(""), Value(), Value(std::int32_t(7)), Value(ValueMap{})})
        EXPECT_EQ(failureOf([&] { call("connect", arguments); }), badArgs);
    EXPECT_EQ(failureOf([&] { call("connect", named("LOCKED (Refused)")); }),
              std::make_pair(std::string("ndi_connect"),
                             std::string("Could not connect to that NDI source.")));
    EXPECT_FALSE(flag(call("status"), "connected"));
    // An unknown method gets notImplemented.
    EXPECT_EQ(failureOf([&] { call("nonsense"); }).first, "notImplemented");
}

TEST_F(NdiService, WithoutARuntimeNothingIsAvailable) {
    // Neither candidate supplies the NDI runtime. Every answer then reports it unavailable with
    // the install hint.
    start("STAGE (Still)|still", {dir.filePath("missing/libndi.so.6"), "libturbojpeg.so.0"});
    const Value status = call("status");
    EXPECT_FALSE(flag(status, "available"));
    EXPECT_EQ(text(status, "message"), kInstallHint);
    const Value listing = call("listSources");
    EXPECT_FALSE(flag(listing, "available"));
    // listSources still answers, with an empty list, instead of failing.
    EXPECT_EQ(listing.find("sources")->getIf<ValueList>()->size(), 0u);
    EXPECT_EQ(text(listing, "message"), kInstallHint);
    EXPECT_EQ(failureOf([&] { call("connect", named("STAGE (Still)")); }),
              std::make_pair(std::string("ndi_connect"), std::string(kInstallHint)));
}

TEST_F(NdiService, ARuntimeThatRefusesToStartIsNotAvailable) {
    setenv("VELTRANE_NDI_STANDIN_INIT", "fail", 1);
    start("");
    EXPECT_FALSE(flag(call("status"), "available"));
    unsetenv("VELTRANE_NDI_STANDIN_INIT");
    // Tried afresh on the next call.
    EXPECT_EQ(text(call("status"), "message"), "NDI runtime ready");
}

TEST_F(NdiService, ListsSourcesInTheFindersOrder) {
    // The url setting comes back as the source's url, and the listing keeps the finder's order.
    start("CHURCH-PC (EasyWorship)|slides;MEDIA (vMix)|still|url=10.0.0.9:5961");
    const Value listing = call("listSources");
    EXPECT_TRUE(flag(listing, "available"));
    // The message is empty when sources were found.
    EXPECT_EQ(text(listing, "message"), "");
    const auto& sources = *listing.find("sources")->getIf<ValueList>();
    ASSERT_EQ(sources.size(), 2u);
    EXPECT_EQ(text(sources[0], "name"), "CHURCH-PC (EasyWorship)");
    EXPECT_EQ(text(sources[1], "name"), "MEDIA (vMix)");
    EXPECT_EQ(text(sources[1], "url"), "10.0.0.9:5961");
}

TEST_F(NdiService, AnEmptyNetworkSaysHowToPublishASource) {
    start("");
    // With no sources the runtime still counts as available, and the message tells the operator
    // how to publish one.
    const Value listing = call("listSources");
    EXPECT_TRUE(flag(listing, "available"));
    EXPECT_TRUE(listing.find("sources")->getIf<ValueList>()->empty());
    EXPECT_EQ(
        text(listing, "message"),
        "No NDI sources on this network yet. Enable NDI output in EasyWorship, vMix, or OBS.");
}

TEST_F(NdiService, ABareNameConnectsAndStatusSaysWhatIsReceived) {
    start("STAGE (Still)|still|size=64x36|fps=100");
    EXPECT_EQ(text(call("status"), "message"), "NDI runtime ready");
    // connect takes a bare string as well as a map with a name.
    const Value answer = call("connect", Value("STAGE (Still)"));
    EXPECT_TRUE(flag(answer, "ok"));
    EXPECT_EQ(text(answer, "source"), "STAGE (Still)");
    const Value status = call("status");
    EXPECT_TRUE(flag(status, "connected"));
    EXPECT_EQ(text(status, "source"), "STAGE (Still)");
    EXPECT_EQ(text(status, "message"), "Receiving STAGE (Still)");

    ASSERT_TRUE(waitForFrames(1));
    const Value frame = sent("frame")[0];
    EXPECT_EQ(text(frame, "source"), "STAGE (Still)");
    EXPECT_EQ(*frame.find("width"), Value(std::int32_t(64)));
    EXPECT_EQ(*frame.find("height"), Value(std::int32_t(36)));

    // After disconnect, status shows neither a connection nor a source.
    call("disconnect");
    const Value after = call("status");
    EXPECT_FALSE(flag(after, "connected"));
    EXPECT_EQ(text(after, "source"), "");
}

// Only a change in the sampled grid makes a new still.
TEST_F(NdiService, SendsAPictureOnlyWhenItsSamplesChange) {
    // Each source runs at 100 fps for 300 ms, so at least 10 captures are expected. A still or
    // hidden source sends only its first picture; a changing one sends at least 10.
    const struct {
        const char* source;
        bool changes;
    } cases[] = {
        {"A|still|size=320x180|fps=100", false},
        {"A|hidden|size=320x180|fps=100", false},
        {"A|changing|size=320x180|fps=100", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.source);
        // The journal and recorded calls are cleared, and the service is reset at the end of the
        // loop, so each case counts only its own pictures.
        QFile::remove(journalPath);
        received.clear();
        start(c.source);
        call("connect", named("A"));
        ASSERT_TRUE(waitForFrames(1));
        runFor(300ms);
        call("disconnect");
        // Reads the capture count from the recv_destroy line that the disconnect produced.
        const int captured = framesCaptured();
        EXPECT_GE(captured, 10);
        if (c.changes)
            EXPECT_GE(sent("frame").size(), 10u);
        else
            EXPECT_EQ(sent("frame").size(), 1u);
        service.reset();
    }
}

TEST_F(NdiService, AReconnectSendsTheSamePictureAgain) {
    start("A|still|size=64x36|fps=100");
    call("connect", named("A"));
    ASSERT_TRUE(waitForFrames(1));
    call("disconnect");
    call("connect", named("A"));
    ASSERT_TRUE(waitForFrames(2));
    // The second connect sends a JPEG equal to the first, so the check for unchanged pictures does
    // not carry across a reconnect.
    EXPECT_EQ(*sent("frame")[0].find("jpeg"), *sent("frame")[1].find("jpeg"));
}

TEST_F(NdiService, AFullHdPictureBecomesAFullHdJpegWithoutItsAlpha) {
    start("HD|alpha|size=1920x1080|fps=30");
    call("connect", named("HD"));
    ASSERT_TRUE(waitForFrames(1));
    const QImage image = decoded(sent("frame")[0]);
    EXPECT_EQ(image.size(), QSize(1920, 1080));
    EXPECT_FALSE(image.hasAlphaChannel());
    // The stand-in's transparent pixels keep their colour: the slide's dark
    // blue background, not black.
    const QColor corner = image.pixelColor(4, 4);
    // The expected colour is checked with a tolerance of 8 per channel, leaving room for JPEG
    // loss.
    EXPECT_NEAR(corner.red(), 0x14, 8);
    EXPECT_NEAR(corner.green(), 0x21, 8);
    EXPECT_NEAR(corner.blue(), 0x3D, 8);
}

TEST_F(NdiService, TellsTheAppWhenThePictureGoesAndComesBack) {
    start("A|still|size=64x36|fps=100|stop=200|resume=2500");
    call("connect", named("A"));
    ASSERT_TRUE(waitForFrames(1));
    ASSERT_TRUE(testsupport::waitUntil([&] { return !sent("status").empty(); }, 5s));
    // The first status push reports the lost picture: still connected, but with no signal.
    const Value lost = sent("status")[0];
    EXPECT_FALSE(flag(lost, "signal"));
    EXPECT_TRUE(flag(lost, "connected"));
    EXPECT_EQ(text(lost, "message"), "No picture from A — check that it is on and sending NDI.");
    // A status call then reports the same message as the push.
    EXPECT_EQ(text(call("status"), "message"), text(lost, "message"));

    // Back again: said so, and the same picture is sent once more.
    ASSERT_TRUE(testsupport::waitUntil([&] { return sent("status").size() >= 2; }, 5s));
    EXPECT_TRUE(flag(sent("status")[1], "signal"));
    EXPECT_EQ(text(sent("status")[1], "message"), "Receiving A");
    // A frame is sent again after the resume, even though the picture did not change.
    ASSERT_TRUE(waitForFrames(2));
}

TEST_F(NdiService, ClosingWhileConnectedStopsTheThreadBeforeTheRuntimeGoes) {
    start("MOTION|changing|size=640x360|fps=60");
    call("listSources");
    call("connect", named("MOTION"));
    ASSERT_TRUE(waitForFrames(1));
    // The service is shut down directly while it receives, before TearDown would reset it.
    service->shutDown();
    const QStringList lines = journal();
    // Returns the first journal line with the prefix, or -1. EXPECT_GE catches a missing step and
    // is_sorted checks the order.
    const auto at = [&](const QString& prefix) {
        for (int i = 0; i < lines.size(); ++i)
            if (lines[i].startsWith(prefix)) return i;
        return -1;
    };
    // Each step happened, in this order: receiver and finder first, then the
    // runtime's own teardown, then the library goes.
    const std::vector<int> order = {at("recv_destroy MOTION"), at("find_destroy"), at("destroy"), at("unload")};
    for (int step : order) EXPECT_GE(step, 0) << lines.join('\n').toStdString();
    EXPECT_TRUE(std::is_sorted(order.begin(), order.end())) << lines.join('\n').toStdString();
    // After shutDown the service no longer handles its channel, so a call gets notImplemented.
    EXPECT_EQ(failureOf([&] { call("status"); }).first, "notImplemented");
}

// A runtime that answers every capture at once, as one may when the sender
// has left, does not make the receiver spin.
TEST_F(NdiService, ASourceThatAnswersAtOnceIsAskedAtAnEasyPace) {
    start("LEFT (Gone)|gone");
    call("connect", named("LEFT (Gone)"));
    runFor(1000ms);
    call("disconnect");
    long captures = -1;
    for (const QString& line : journal())
        if (line.startsWith("captures ")) captures = line.section(' ', 1).toLong();
    EXPECT_GE(captures, 1);
    // Over about one second the receiver must capture at least once and at most 40 times.
    EXPECT_LE(captures, 40) << "a spinning loop asks millions of times a second";
}
