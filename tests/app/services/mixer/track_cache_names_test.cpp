/*
 * Table tests for the two cache-naming helpers. audioFileExtension picks an extension from the
 * file name, then from the source path or URL, then from the MIME type, and falls back to mp3.
 * safeTrackCacheId turns an id into a piece that can sit inside a file name.
 */
#include "app/services/mixer/track_cache_names.h"

#include <gtest/gtest.h>

namespace {

// Rows show the order of the lookup. "Walk In.Wav" wins over the ogg type and the flac source and
// comes out lower case. ".wav", "track." and "readme" under "dir.mp3/" give no extension from the
// name, so the MIME type decides. The query after "Hymn.MP3" is ignored. "AUDIO/WAV" matches no
// type and falls back to mp3.
TEST(TrackCacheNames, ExtensionFromNameThenSourceThenMimeType) {
    const struct {
        QString fileName, mimeType, source, expected;
    } cases[] = {
        {"", "audio/unlisted", "https://cdn.example/a/Hymn.MP3?sig=1", "mp3"},
        {"", "audio/x-m4a", "https://cdn.example/a/stream", "m4a"},
        {"", "", "https://cdn.example/a/stream", "mp3"},
        {"Walk In.Wav", "audio/ogg", "https://x/a.flac", "wav"},
        {".wav", "audio/ogg", "", "ogg"},
        {"track.", "audio/flac", "", "flac"},
        {"notes.txt", "", "C:\\Music\\intro.OGG", "ogg"},
        {"", "", "/home/op/music/intro.fl-ac", "flac"},
        {"dir.mp3/readme", "audio/wave", "", "wav"},
        {"", "audio/x-wav", "", "wav"},
        {"", "audio/mp4", "", "m4a"},
        {"", "audio/aac", "", "aac"},
        {"", "application/ogg", "", "ogg"},
        {"", "audio/x-flac", "", "flac"},
        {"", "AUDIO/WAV", "", "mp3"},
        {"a.webm", "", "", "webm"},
        {"a.mpga", "", "", "mpga"},
    };
    // The streamed text names the failing row's three inputs.
    for (const auto& c : cases)
        EXPECT_EQ(audioFileExtension(c.fileName, c.mimeType, c.source), c.expected)
            << c.fileName.toStdString() << " | " << c.mimeType.toStdString() << " | " << c.source.toStdString();
}

// Letters, digits, dot, dash and underscore stay, each space or slash becomes one underscore, and
// an empty id becomes "track"; "../../etc/passwd" keeps its dots but loses both slashes.
TEST(TrackCacheNames, CacheIdsAreSafeFileNamePieces) {
    EXPECT_EQ(safeTrackCacheId("asset-42"), "asset-42");
    EXPECT_EQ(safeTrackCacheId("   "), "___");
    EXPECT_EQ(safeTrackCacheId(""), "track");
    EXPECT_EQ(safeTrackCacheId("../../etc/passwd"), ".._.._etc_passwd");
    EXPECT_EQ(safeTrackCacheId("a.b_c-D9"), "a.b_c-D9");
}

}  // namespace
