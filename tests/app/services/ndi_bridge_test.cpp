/*
 * Tests how NdiBridge reads the events a FakeNdiHost sends: which stills it takes and what source
 * it gives them, how it parses listings and status replies, and how connect, disconnect and
 * dispose change its state. The fixture records every frame handed to the frame listener.
 * deliver() queues each event ahead of a marker frame, so once the marker shows up a test can
 * check what the event did or did not do.
 */
#include "app/services/ndi_bridge.h"
#include "engine/platform_exception.h"
#include "tests/app/services/fake_ndi_host.h"
#include "tests/support/async.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

using engine::Value;
using engine::ValueList;
using testsupport::await;

namespace {

class Bridge : public ::testing::Test {
protected:
    Bridge() {
        // connect and disconnect succeed unless a test scripts a failure with host.fail.
        host.on("connect", FakeNdiHost::map({{"ok", Value(true)}}));
        host.on("disconnect", FakeNdiHost::map({{"ok", Value(true)}}));
        bridge.setFrameListener([this](const NdiFrame& f) { heard.push_back(f); });
    }
    // Sends `event`, then a marker still of `source`, and waits for the
    // marker: whatever `event` did has happened by then.
    void deliver(const char* method, Value event, const char* source = "S") {
        host.send(method, std::move(event));
        // Each call uses a new number, so an earlier marker cannot satisfy the wait.
        const QByteArray marker = "marker " + QByteArray::number(++markers);
        host.sendFrame(marker, source);
        // This relies on the host delivering events in order: the marker is seen only after the
        // event before it was handled.
        ASSERT_TRUE(testsupport::waitUntil([&] { return bridge.lastFrame() && bridge.lastFrame()->jpeg == marker; }));
        // Removes the marker from heard, leaving only what the event itself produced.
        heard.pop_back();
    }
    int markers = 0;

    FakeNdiHost host;
    NdiBridge bridge{host.app};
    std::vector<NdiFrame> heard;
};

Value frameEvent(std::initializer_list<std::pair<const char*, Value>> entries) {
    return FakeNdiHost::map(entries);
}

}  // namespace

// A "frame" map is taken only if its jpeg is non-empty bytes or a list of integers. A jpeg given
// as text, a source that is not text or a width given as text drops the whole frame.
TEST_F(Bridge, FrameEventsAreReadByTheirRules) {
    await(bridge.connect("S"));
    const Value bytes(engine::Bytes{0xFF, 0xD8, 0x01});
    const Value intList(ValueList{Value(std::int32_t(0xFF)), Value(std::int32_t(0xD8))});
    const struct {
        const char* name;
        const char* method;
        Value event;
        std::optional<QByteArray> jpeg;  // none: dropped
    } cases[] = {
        {"bytes", "frame", frameEvent({{"jpeg", bytes}, {"source", Value("S")}}),
         QByteArray("\xFF\xD8\x01", 3)},
        {"list of integers", "frame", frameEvent({{"jpeg", intList}, {"source", Value("S")}}),
         QByteArray("\xFF\xD8", 2)},
        {"text as jpeg", "frame", frameEvent({{"jpeg", Value("ffd8")}}), std::nullopt},
        {"empty jpeg", "frame", frameEvent({{"jpeg", Value(engine::Bytes{})}}), std::nullopt},
        {"source a number", "frame",
         frameEvent({{"jpeg", bytes}, {"source", Value(std::int32_t(3))}}), std::nullopt},
        {"width a text", "frame", frameEvent({{"jpeg", bytes}, {"width", Value("wide")}}),
         std::nullopt},
        {"not a map", "frame", bytes, std::nullopt},
        {"another method", "picture", frameEvent({{"jpeg", bytes}}), std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        heard.clear();
        QSignalSpy changes(&bridge, &NdiBridge::changed);
        deliver(c.method, c.event);
        // The marker frame raises changed once, so a taken frame brings the count to two.
        const int markerChanges = 1;
        if (c.jpeg) {
            ASSERT_EQ(heard.size(), 1u);
            EXPECT_EQ(heard[0].jpeg, *c.jpeg);
            EXPECT_EQ(heard[0].source, "S");
            EXPECT_EQ(changes.count(), markerChanges + 1);
        } else {
            EXPECT_TRUE(heard.empty());
            EXPECT_EQ(changes.count(), markerChanges);
        }
    }
}

// With no source field, the frame takes the name that was passed to connect.
TEST_F(Bridge, AFrameWithoutSourceIsNamedAfterTheConnection) {
    await(bridge.connect("STAGE (Slides)"));
    host.send("frame", frameEvent({{"jpeg", Value(engine::Bytes{1})}}));
    ASSERT_TRUE(testsupport::waitUntil([&] { return !heard.empty(); }));
    EXPECT_EQ(heard.back().source, "STAGE (Slides)");
}

// One host serves every board: what it still sends of a connection another
// bridge made, or this one left, is not this bridge's picture.
TEST_F(Bridge, OnlyStillsOfTheSourceItAskedForAreTaken) {
    // Listening starts without a connect, so frames already arrive while no source has been asked
    // for.
    bridge.ensureListen();
    QSignalSpy changes(&bridge, &NdiBridge::changed);
    host.sendFrame(FakeNdiHost::jpeg(), "A");
    // The status event follows the frame, so once changed fires the frame has been handled too.
    host.send("status", FakeNdiHost::map({{"available", Value(true)}}));
    ASSERT_TRUE(testsupport::waitUntil([&] { return changes.count() > 0; }));
    EXPECT_FALSE(bridge.lastFrame().has_value()) << "taken before any connect";

    await(bridge.connect("B"));
    // Connected to B, a still that claims source A is dropped, while the B marker is still taken.
    deliver("frame", frameEvent({{"jpeg", Value(engine::Bytes{1})}, {"source", Value("A")}}), "B");
    EXPECT_TRUE(heard.empty()) << "a still of another source taken";
}

// Entries that are not maps, or have an empty or missing name, are skipped, and the rest keep
// their order; listing also turns listening on.
TEST_F(Bridge, ListingKeepsOnlyNamedMapsInOrder) {
    ValueList entries{FakeNdiHost::map({{"name", Value("A")}, {"url", Value("1.2.3.4:5961")}}),
                      FakeNdiHost::map({{"name", Value("")}}), Value("not a map"),
                      FakeNdiHost::map({}), FakeNdiHost::map({{"name", Value("B")}})};
    host.on("listSources",
            FakeNdiHost::map({{"available", Value(true)}, {"sources", Value(entries)}}));
    await(bridge.listSources());
    EXPECT_TRUE(bridge.available());
    EXPECT_EQ(bridge.message(), "");
    EXPECT_EQ(bridge.sources(), (QList<NdiSource>{{"A"}, {"B"}}));
    EXPECT_TRUE(bridge.listening());
}

TEST_F(Bridge, AListingOfTheWrongShapeMeansNotAvailable) {
    const Value wrong[] = {
        FakeNdiHost::map({{"available", Value(true)}, {"sources", Value("A")}}),
        FakeNdiHost::map(
            {{"available", Value(true)},
             {"sources", Value(ValueList{FakeNdiHost::map({{"name", Value(std::int32_t(1))}})})}}),
        FakeNdiHost::map({{"available", Value(true)}, {"message", Value(true)}}),
    };
    for (const Value& answer : wrong) {
        // A good listing goes first, so the empty sources that follow show the bad answer cleared
        // them.
        host.on("listSources", FakeNdiHost::sourcesAnswer({"A"}));
        await(bridge.listSources());
        ASSERT_EQ(bridge.sources().size(), 1);
        host.on("listSources", answer);
        QSignalSpy changes(&bridge, &NdiBridge::changed);
        await(bridge.listSources());
        EXPECT_FALSE(bridge.available());
        EXPECT_TRUE(bridge.sources().isEmpty());
        EXPECT_EQ(bridge.message(), "NDI is not available in this Studio build.");
        // Each bad shape turns availability off, clears the sources and sets the fixed message,
        // all in a single change.
        EXPECT_EQ(changes.count(), 1);
    }
    // Not a map at all: nothing changes, but listeners still hear of it.
    host.on("listSources", FakeNdiHost::sourcesAnswer({"A"}, "hello"));
    await(bridge.listSources());
    // An answer that is not a map keeps the earlier message and listing, yet still emits changed
    // once.
    host.on("listSources", Value("nonsense"));
    QSignalSpy changes(&bridge, &NdiBridge::changed);
    await(bridge.listSources());
    EXPECT_EQ(bridge.message(), "hello");
    EXPECT_EQ(changes.count(), 1);
}

TEST_F(Bridge, StatusFailureLeavesTheConnectionAsItWas) {
    await(bridge.connect("A"));
    host.on("status", FakeNdiHost::map({{"available", Value(true)},
                                        {"connected", Value(true)},
                                        {"source", Value("A")},
                                        {"message", Value("Receiving A")}}));
    await(bridge.refreshStatus());
    EXPECT_TRUE(bridge.available());
    EXPECT_EQ(bridge.message(), "Receiving A");

    // The status call fails in two ways: the host is gone, or it answers with a source that is not
    // text.
    for (auto breakIt : std::initializer_list<std::function<void()>>{
             [&] { host.vanish(); },
             [&] {
                 host.on("status", FakeNdiHost::map({{"available", Value(true)},
                                                     {"source", Value(std::int32_t(4))}}));
             },
         }) {
        // Restores a serving host before each round, which undoes the previous round's vanish.
        host.serve();
        breakIt();
        await(bridge.refreshStatus());
        // Only availability and the message change; the connection and its source stay as they
        // were.
        EXPECT_FALSE(bridge.available());
        EXPECT_TRUE(bridge.connected());
        EXPECT_EQ(bridge.source(), "A");
        EXPECT_EQ(bridge.message(), "NDI is not available in this Studio build.");
    }
}

TEST_F(Bridge, ConnectRefusalReachesTheCallerUnchanged) {
    // The host's error code and message must arrive in the PlatformException as given, and no
    // connection may be recorded.
    host.fail("connect", "ndi_connect", "Could not connect to that NDI source.");
    try {
        await(bridge.connect("GONE"));
        FAIL();
    } catch (const engine::PlatformException& e) {
        EXPECT_EQ(e.code(), "ndi_connect");
        EXPECT_EQ(e.message(), "Could not connect to that NDI source.");
    }
    EXPECT_FALSE(bridge.connected());
    EXPECT_EQ(bridge.source(), std::nullopt);
}

TEST_F(Bridge, DisconnectForgetsTheConnectionAndItsLastFrameEvenWhenTheHostFails) {
    // Runs twice, so the second round also shows that a connect works after a disconnect. When the
    // host fails the disconnect, await still returns and the local state is cleared anyway.
    for (bool hostFails : {false, true}) {
        await(bridge.connect("A"));
        host.sendFrame(FakeNdiHost::jpeg(), "A");
        ASSERT_TRUE(testsupport::waitUntil([&] { return bridge.lastFrame().has_value(); }));
        if (hostFails) host.fail("disconnect", "boom", std::nullopt);
        await(bridge.disconnect());
        EXPECT_FALSE(bridge.connected());
        EXPECT_EQ(bridge.source(), std::nullopt);
        EXPECT_FALSE(bridge.lastFrame().has_value());
    }
}

TEST_F(Bridge, TheHostsStatusReportsAPictureThatWentAway) {
    await(bridge.connect("A"));
    host.send("status", FakeNdiHost::map({{"available", Value(true)},
                                          {"connected", Value(true)},
                                          {"source", Value("A")},
                                          {"message", Value("No picture from A")},
                                          {"signal", Value(false)}}));
    // A status with signal false sets signalLost and carries its message; disconnecting clears the
    // flag.
    ASSERT_TRUE(testsupport::waitUntil([&] { return bridge.signalLost(); }));
    EXPECT_EQ(bridge.message(), "No picture from A");
    await(bridge.disconnect());
    EXPECT_FALSE(bridge.signalLost());
}

TEST_F(Bridge, DisposeStopsTheHostAndTellsNobody) {
    await(bridge.connect("A"));
    QSignalSpy changes(&bridge, &NdiBridge::changed);
    // dispose sends one disconnect to the host. After that, frames and status events reach neither
    // the listener nor the changed signal.
    auto disconnecting = bridge.dispose();
    ASSERT_TRUE(testsupport::waitUntil([&] { return host.count("disconnect") == 1; }));
    host.sendFrame("x", "A");
    host.send("status", FakeNdiHost::map({}));
    // The predicate never holds, so this only waits 50 ms for any late event to be handled.
    testsupport::waitUntil([&] { return false; }, std::chrono::milliseconds(50));
    EXPECT_TRUE(heard.empty());
    EXPECT_EQ(changes.count(), 0);
}
