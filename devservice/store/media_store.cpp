/*
 * Recognises uploaded media from its leading bytes and keeps uploads as files with generated names
 * in ctx.filesDir. sniffMedia tries fixed signatures first and the bit-checked ADTS and MPEG frame
 * headers last, and the extension it returns is what storeFile appends to a random hex name.
 * storeFile writes a .part file and renames it into place. isStoredName gates every path function,
 * so storedPath, removeStoredFile and removeUnrecordedFiles only touch names of that shape.
 * removeUnrecordedFiles compares the folder against the file columns its query names, and
 * displayFileName only cleans a name for showing.
 */
#include "devservice/store/media_store.h"

#include "devservice/store/crypto.h"

#include <fstream>
#include <regex>
#include <set>
#include <stdexcept>

namespace devservice {

namespace {
// False when content is shorter than prefix, so short input is never read past its end.
bool startsWith(std::string_view content, std::string_view prefix) {
    return content.size() >= prefix.size() && content.substr(0, prefix.size()) == prefix;
}

// Same bounds rule as startsWith at a fixed offset: a RIFF header cut off before byte 12 never
// matches.
bool at(std::string_view content, size_t offset, std::string_view bytes) {
    return content.size() >= offset + bytes.size() && content.substr(offset, bytes.size()) == bytes;
}

unsigned char byteAt(std::string_view c, size_t i) {
    return static_cast<unsigned char>(c[i]);
}

// An ID3v2 tag: version 2 to 4 and a size in four 7-bit bytes.
bool id3Tag(std::string_view c) {
    // All ten header bytes must exist before any is read; byte 5 is not checked.
    if (c.size() < 10 || !startsWith(c, "ID3")) return false;
    const unsigned char version = byteAt(c, 3);
    return version >= 2 && version <= 4 && byteAt(c, 4) != 0xFF && byteAt(c, 6) < 0x80 &&
           byteAt(c, 7) < 0x80 && byteAt(c, 8) < 0x80 && byteAt(c, 9) < 0x80;
}

// A whole MPEG audio frame header: sync word, a defined version and layer,
// and a bit rate and sample rate that exist.
bool mpegAudioFrame(std::string_view c) {
    // Example: FF FB 90 gives version (0xFB>>3)&3 = 3, layer (0xFB>>1)&3 = 1, bitrate index
    // 0x90>>4 = 9 and sample-rate index (0x90>>2)&3 = 0, so it passes; a bitrate index of 0 or 15
    // fails.
    if (c.size() < 4 || byteAt(c, 0) != 0xFF || (byteAt(c, 1) & 0xE0) != 0xE0) return false;
    const int version = (byteAt(c, 1) >> 3) & 0x3;
    const int layer = (byteAt(c, 1) >> 1) & 0x3;
    const int bitrate = byteAt(c, 2) >> 4;
    const int sampleRate = (byteAt(c, 2) >> 2) & 0x3;
    return version != 1 && layer != 0 && bitrate != 0 && bitrate != 15 && sampleRate != 3;
}

// A whole AAC ADTS header: sync word, layer 0, a defined sampling index and a
// frame at least as long as its header.
bool adtsFrame(std::string_view c) {
    // Mask 0xF6 needs the top four bits of byte 1 set and bits 2 and 1 clear, leaving bits 3 and 0
    // free: F1 and F9 pass, FB does not. The length is 13 bits: the low 2 of byte 3, all of byte 4
    // and the top 3 of byte 5.
    if (c.size() < 7 || byteAt(c, 0) != 0xFF || (byteAt(c, 1) & 0xF6) != 0xF0) return false;
    const int samplingIndex = (byteAt(c, 2) >> 2) & 0xF;
    const int frameLength =
        ((byteAt(c, 3) & 0x3) << 11) | (byteAt(c, 4) << 3) | (byteAt(c, 5) >> 5);
    return samplingIndex < 13 && frameLength >= 7;
}

// Each helper fills MediaType in declaration order: category, mime type, extension.
MediaType audio(const char* mime, const char* ext) {
    return {MediaCategory::audio, mime, ext};
}
MediaType image(const char* mime, const char* ext) {
    return {MediaCategory::image, mime, ext};
}
MediaType video(const char* mime, const char* ext) {
    return {MediaCategory::video, mime, ext};
}
}  // namespace

// Checks run in order and the first match wins. Both RIFF types need four bytes at offset 8; any
// ftyp box at offset 4 is taken as MPEG-4, with an unknown brand read as mp4 video. Input matching
// nothing, including empty input, yields nullopt.
std::optional<MediaType> sniffMedia(std::string_view c) {
    using namespace std::string_view_literals;
    if (startsWith(c, "\xFF\xD8\xFF"sv)) return image("image/jpeg", "jpg");
    if (startsWith(c, "\x89PNG\r\n\x1A\n"sv)) return image("image/png", "png");
    if (startsWith(c, "GIF87a") || startsWith(c, "GIF89a")) return image("image/gif", "gif");
    if (startsWith(c, "RIFF") && at(c, 8, "WEBP")) return image("image/webp", "webp");
    if (startsWith(c, "RIFF") && at(c, 8, "WAVE")) return audio("audio/wav", "wav");
    if (id3Tag(c)) return audio("audio/mpeg", "mp3");
    if (startsWith(c, "OggS")) return audio("audio/ogg", "ogg");
    if (startsWith(c, "fLaC")) return audio("audio/flac", "flac");
    if (at(c, 4, "ftyp")) {
        // The brand tells an audio-only MPEG-4 file from a video.
        if (at(c, 8, "M4A ") || at(c, 8, "M4B ")) return audio("audio/mp4", "m4a");
        if (at(c, 8, "qt  ")) return video("video/quicktime", "mov");
        return video("video/mp4", "mp4");
    }
    if (startsWith(c, "\x1A\x45\xDF\xA3"sv)) return video("video/webm", "webm");
    if (adtsFrame(c)) return audio("audio/aac", "aac");
    if (mpegAudioFrame(c)) return audio("audio/mpeg", "mp3");
    return std::nullopt;
}

std::string storeFile(const ServiceContext& ctx, std::string_view content,
                      const std::string& extension) {
    // storedPath runs before anything is written, so an extension that is not 2 to 5 lowercase
    // letters or digits throws invalid_argument and leaves no file behind.
    const std::string name = randomHex(16) + "." + extension;
    const auto path = storedPath(ctx, name);
    // The .part name never matches isStoredName, so nothing serves it as a stored file. If the
    // write or the throwing rename fails partway, removeUnrecordedFiles deletes what is left.
    const auto partial = ctx.filesDir / (name + ".part");
    {
        std::ofstream out(partial, std::ios::binary | std::ios::trunc);
        out.write(content.data(), static_cast<std::streamsize>(content.size()));
        // Flushing before the state check makes a failed write show up here rather than only when
        // the stream closes.
        out.flush();
        if (!out) {
            std::error_code ignored;
            std::filesystem::remove(partial, ignored);
            throw std::runtime_error("could not write an upload to " + partial.string());
        }
    }
    // A reader never sees a half-written file under its final name.
    std::filesystem::rename(partial, path);
    return name;
}

bool isStoredName(const std::string& name) {
    // Full match only: 32 lowercase hex characters, a dot, then 2 to 5 lowercase letters or
    // digits. A slash, '..' or a second dot never matches, so a matching name stays directly
    // inside filesDir.
    static const std::regex pattern("[0-9a-f]{32}\\.[a-z0-9]{2,5}");
    return std::regex_match(name, pattern);
}

std::filesystem::path storedPath(const ServiceContext& ctx, const std::string& name) {
    if (!isStoredName(name)) throw std::invalid_argument("not a stored file name");
    return ctx.filesDir / name;
}

void removeStoredFile(const ServiceContext& ctx, const std::optional<std::string>& name) {
    // Null or non-matching names are ignored rather than thrown on, and the error_code overload
    // means a missing file raises nothing.
    if (!name || !isStoredName(*name)) return;
    std::error_code ignored;
    std::filesystem::remove(ctx.filesDir / *name, ignored);
}

void removeUnrecordedFiles(const ServiceContext& ctx) {
    // Names are gathered while the database lock is held; the guard is released before the folder
    // scan starts.
    std::set<std::string> recorded;
    {
        auto guard = ctx.db.lock();
        auto s = ctx.db.prepare(
            "SELECT file_name FROM library_assets UNION SELECT file_name FROM gallery_items "
            "UNION SELECT background_file FROM streams WHERE background_file IS NOT NULL "
            "UNION SELECT ndi_file FROM live_boards WHERE ndi_file IS NOT NULL");
        while (s.step()) recorded.insert(s.text(0));
    }
    // The throwing directory_iterator overload is used, so a missing folder raises
    // filesystem_error.
    for (const auto& entry : std::filesystem::directory_iterator(ctx.filesDir)) {
        const std::string name = entry.path().filename().string();
        // A bare '.part' of five bytes is not counted as partial.
        const bool partial = name.size() > 5 && name.ends_with(".part");
        // Kept: any name not shaped like a stored name, and any stored name some row lists.
        // Removed: every .part file and every stored-shaped name no row lists.
        if (!partial && (!isStoredName(name) || recorded.count(name))) continue;
        std::error_code ignored;
        std::filesystem::remove(entry.path(), ignored);
    }
}

// Example: 'dir/a<TAB>b.mp3' keeps 'a<TAB>b.mp3', then drops the tab to give 'ab.mp3'. Bytes 0x80
// and above are kept, so UTF-8 passes through, and empty input gives an empty string.
std::string displayFileName(const std::string& name) {
    const auto slash = name.find_last_of("/\\");
    std::string last = slash == std::string::npos ? name : name.substr(slash + 1);
    std::string clean;
    for (unsigned char ch : last)
        if (ch >= 0x20 && ch != 0x7F) clean.push_back(static_cast<char>(ch));
    if (clean.size() > 200) {
        // Back up over continuation bytes to the start of the cut character.
        size_t cut = 200;
        while (cut > 0 && (static_cast<unsigned char>(clean[cut]) & 0xC0) == 0x80) --cut;
        // Example: a two-byte character at bytes 199 and 200 leaves clean[200] a continuation
        // byte, so cut moves to 199 and the whole character is dropped, giving 199 bytes.
        clean.resize(cut);
    }
    return clean;
}

}  // namespace devservice
