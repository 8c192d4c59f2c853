// What every service operation has in common: where it goes, that it carries
// the session, the sentence of a failed status, the sentence of a 2xx answer
// that lacks its record, and that no malformed answer escapes as anything but
// a service or reader failure.

#include "tests/app/services/operation_fixture.h"

#include "app/models/json_read.h"

#include <functional>

using testsupport::await;

namespace {

// One row per ApiClient operation: the method and relative path the fixture scripts an answer for,
// a callable that runs the operation, the sentence expected when a failed status carries no
// message, and what a 2xx "{}" must produce.
struct OperationCase {
    const char* name;
    std::string method;
    std::string path;  // after the base URL
    // The second argument is the fixture's upload path; operations that send no file ignore it.
    std::function<QCoro::Task<>(ApiClient&, QString upload)> call;
    QString fallback;
    // nullopt means a 2xx "{}" must complete without throwing. A value means it must fail with
    // exactly that message and no status.
    std::optional<QString> shapeFailure;  // raised for a 2xx "{}"
};

// Wraps an operation of any result type into a task of void, so rows with different return types
// fit one vector; the result is awaited and dropped. op is captured by value, so the returned
// function does not depend on the caller's lambda.
template <class Op>
std::function<QCoro::Task<>(ApiClient&, QString)> run(Op op) {
    return [op](ApiClient& api, QString upload) -> QCoro::Task<> { co_await op(api, upload); };
}

// Built once, on first call, as a function-local static, and shared by all three tests below.
// Every row uses stream "s-1" and a path without the base prefix.
const std::vector<OperationCase>& operations() {
    static const std::vector<OperationCase> cases = {
        {"creatorHome", "GET", "/creator/home", run([](ApiClient& a, QString) { return a.creatorHome(); }),
         "Could not load studio", std::nullopt},
        {"goLive", "POST", "/streams/s-1/go-live", run([](ApiClient& a, QString) { return a.goLive("s-1", 3); }),
         "Could not go live", std::nullopt},
        {"publish", "GET", "/streams/s-1/publish", run([](ApiClient& a, QString) { return a.publish("s-1"); }),
         "Publish info unavailable", std::nullopt},
        {"pauseStream", "POST", "/streams/s-1/pause", run([](ApiClient& a, QString) { return a.pauseStream("s-1"); }),
         "Could not pause", "Could not pause"},
        {"endStream", "POST", "/streams/s-1/end", run([](ApiClient& a, QString) { return a.endStream("s-1"); }),
         "Could not end stream", "Could not end stream"},
        {"library", "GET", "/streams/s-1/library", run([](ApiClient& a, QString) { return a.library("s-1"); }),
         "Could not load library", std::nullopt},
        {"uploadLibraryAsset", "POST", "/streams/s-1/library",
         run([](ApiClient& a, QString f) { return a.uploadLibraryAsset("s-1", f, "Hymn"); }), "Upload failed",
         "Upload failed — empty response."},
        {"gallery", "GET", "/streams/s-1/gallery", run([](ApiClient& a, QString) { return a.gallery("s-1"); }),
         "Could not load gallery", std::nullopt},
        {"uploadGalleryImage", "POST", "/streams/s-1/gallery",
         run([](ApiClient& a, QString f) { return a.uploadGalleryImage("s-1", 17, f); }), "Photo upload failed",
         "Photo upload failed — unexpected response."},
        {"uploadGalleryReel", "POST", "/streams/s-1/gallery",
         run([](ApiClient& a, QString f) { return a.uploadGalleryReel("s-1", std::nullopt, f); }),
         "Reel upload failed", "Reel upload failed — unexpected response."},
        {"uploadListenBackground", "POST", "/streams/s-1/gallery/background",
         run([](ApiClient& a, QString f) { return a.uploadListenBackground("s-1", f); }),
         "Background upload failed", std::nullopt},
        {"deleteGalleryItem", "DELETE", "/streams/s-1/gallery/5",
         run([](ApiClient& a, QString) { return a.deleteGalleryItem("s-1", 5); }), "Could not delete gallery item",
         std::nullopt},
        {"scriptureSuggest", "GET", "/streams/s-1/scripture/suggest",
         run([](ApiClient& a, QString) { return a.scriptureSuggest("s-1", "John"); }), "Could not search scripture",
         std::nullopt},
        {"scriptureShow", "GET", "/streams/s-1/scripture",
         run([](ApiClient& a, QString) { return a.scriptureShow("s-1"); }), "Could not load scripture", std::nullopt},
        {"scriptureStore", "POST", "/streams/s-1/scripture",
         run([](ApiClient& a, QString) { return a.scriptureStore("s-1", "John 3:16"); }), "Could not show scripture",
         "Could not show scripture"},
        {"scriptureClear", "DELETE", "/streams/s-1/scripture",
         run([](ApiClient& a, QString) { return a.scriptureClear("s-1"); }), "Could not clear scripture", std::nullopt},
        {"songsIndex", "GET", "/streams/s-1/songs", run([](ApiClient& a, QString) { return a.songsIndex("s-1"); }),
         "Could not load songs", std::nullopt},
        {"songStore", "POST", "/streams/s-1/songs",
         run([](ApiClient& a, QString) { return a.songStore("s-1", "T", "B"); }), "Could not save song",
         "Could not save song"},
        {"songUpdate", "PUT", "/streams/s-1/songs/4",
         run([](ApiClient& a, QString) { return a.songUpdate("s-1", 4, "T", "B"); }), "Could not update song",
         "Could not update song"},
        {"songDelete", "DELETE", "/streams/s-1/songs/4",
         run([](ApiClient& a, QString) { return a.songDelete("s-1", 4); }), "Could not delete song", std::nullopt},
        {"songCue", "POST", "/streams/s-1/songs/4/cue",
         run([](ApiClient& a, QString) { return a.songCue("s-1", 4, 0); }), "Could not cue song", "Could not cue song"},
        {"songNext", "POST", "/streams/s-1/songs/cue/next",
         run([](ApiClient& a, QString) { return a.songNext("s-1"); }), "Could not advance slide",
         "Could not advance slide"},
        {"songPrevious", "POST", "/streams/s-1/songs/cue/previous",
         run([](ApiClient& a, QString) { return a.songPrevious("s-1"); }), "Could not go to previous slide",
         "Could not go to previous slide"},
        {"songClear", "DELETE", "/streams/s-1/songs/cue",
         run([](ApiClient& a, QString) { return a.songClear("s-1"); }), "Could not clear song", std::nullopt},
        {"ndiCue", "POST", "/streams/s-1/ndi",
         run([](ApiClient& a, QString) { return a.ndiCue("s-1", QByteArray("\xff\xd8\xff\xd9"), "Stage"); }),
         "Could not show NDI", "Could not show NDI"},
        {"ndiClear", "DELETE", "/streams/s-1/ndi", run([](ApiClient& a, QString) { return a.ndiClear("s-1"); }),
         "Could not clear NDI", std::nullopt},
    };
    return cases;
}

}  // namespace

// For each row, a 500 with an empty body must give the row's fallback sentence with status 500.
// The recorded request must carry the row's method, the prefixed path, the bearer token and a JSON
// Accept header.
TEST_F(Operations, EachGoesToItsPathWithTheSessionAndUsesItsFallback) {
    for (const OperationCase& op : operations()) {
        // All rows run inside one test, so the trace names the row that a failed expectation
        // belongs to.
        SCOPED_TRACE(op.name);
        // The answer is scripted before the call so the row's request meets it.
        answer(op.method, op.path, 500, "");
        EXPECT_EQ(apiFailureOf(op.call(api, uploadPath)), (ApiFailure{op.fallback, 500}));
        // Read after the awaited call, so it describes this row's request.
        const auto request = sent();
        EXPECT_EQ(request.method, op.method);
        // For example "/streams/s-1/pause" is expected to arrive as "/api/v1/streams/s-1/pause".
        EXPECT_EQ("/api/v1" + op.path, request.path);
        EXPECT_EQ(request.header("Authorization"), "Bearer tok");
        EXPECT_EQ(request.header("Accept"), "application/json");

        // The service's own sentence wins over the fallback.
        answer(op.method, op.path, 409, R"({"message":"Stream is archived."})");
        // ApiFailure compares message and status together, so this also checks that 409 is kept as
        // the status.
        EXPECT_EQ(apiFailureOf(op.call(api, uploadPath)), (ApiFailure{"Stream is archived.", 409}));
    }
}

// Rows that need a record in the answer fail on an empty object. Some reuse their fallback
// sentence; uploads add "— empty response." or "— unexpected response.". Rows without a
// shapeFailure must finish quietly.
TEST_F(Operations, AnAnswerWithoutTheRecordIsAShapeFailureOrNothing) {
    for (const OperationCase& op : operations()) {
        SCOPED_TRACE(op.name);
        answer(op.method, op.path, 200, "{}");
        if (op.shapeFailure) {
            // The status is nullopt because the HTTP exchange itself succeeded; only reading the
            // answer failed.
            EXPECT_EQ(apiFailureOf(op.call(api, uploadPath)), (ApiFailure{*op.shapeFailure, std::nullopt}));
        } else {
            // await drives the task to completion here, so any exception it raises fails this
            // check.
            EXPECT_NO_THROW(await(op.call(api, uploadPath)));
        }
    }
}

// Asserts nothing about results. Every row and body must either succeed or throw ApiException or
// AppException; any other exception type escapes the empty catches and fails the test.
TEST_F(Operations, MalformedAnswersFailCleanly) {
    // The bodies cover non-object JSON, truncated JSON, a bare string, and objects whose record
    // fields have the wrong JSON types. Keys read by different operations are combined, so each
    // body reaches several rows.
    const std::string bodies[] = {
        "[]", "null", "{\"", "\"text\"", R"({"assets":5,"images":"x","suggestions":{},"songs":7})",
        R"({"asset":{"id":[]},"image":{"url":5},"scripture":{"ref":1},"song":{"title":{}},"ndi":{"source":2}})",
        R"({"stream":{"title":"no uuid"},"event":{"status":3},"publish":{"whip_url":false}})",
        R"({"streams":[1],"organization":"x","assets":[null],"suggestions":[[]],"background_url":9})",
        R"({"user":null,"cue":{"slide_index":{"x":1}},"live_board":[1]})"};
    for (const OperationCase& op : operations()) {
        for (const std::string& body : bodies) {
            // Each row and body pair is its own case, so the trace names both.
            SCOPED_TRACE(std::string(op.name) + " " + body);
            answer(op.method, op.path, 200, body);
            try {
                // The empty catch blocks make either failure type an accepted outcome.
                await(op.call(api, uploadPath));
            } catch (const ApiException&) {
            } catch (const AppException&) {
            }
        }
    }
}
