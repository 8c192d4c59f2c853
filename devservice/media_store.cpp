/*
 * Recognises uploaded media by its leading bytes and maps it to a category, MIME type and
 * extension. It then stores the content under a random name, writing a .part file first and
 * renaming it into place. Stored names must match one strict pattern, which storedPath and
 * removeStoredFile check so that only plain names inside filesDir are touched. displayFileName
 * trims a client-supplied name for display.
 */
#include "devservice/media_store.h"

#include "devservice/crypto.h"

#include <fstream>
#include <regex>
#include <stdexcept>

namespace devservice {

namespace {
bool startsWith(std::string_view content, std::string_view prefix) {
    return content.size() >= prefix.size() && content.substr(0, prefix.size()) == prefix;
}

bool at(std::string_view content, size_t offset, std::string_view bytes) {
    // Returns false, rather than reading out of range, when content is shorter than offset plus
    // bytes.
    return content.size() >= offset + bytes.size() && content.substr(offset, bytes.size()) == bytes;
}

// MPEG audio and AAC ADTS frames both begin with an 11- or 12-bit sync word.
bool mpegFrame(std::string_view c) {
    return c.size() >= 2 && static_cast<unsigned char>(c[0]) == 0xFF &&
           (static_cast<unsigned char>(c[1]) & 0xE0) == 0xE0;
}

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

std::optional<MediaType> sniffMedia(std::string_view c) {
    using namespace std::string_view_literals;
    // Checks run in order with the fixed signatures first; the MPEG sync word is tested last
    // because two bytes match far more content.
    if (startsWith(c, "\xFF\xD8\xFF"sv)) return image("image/jpeg", "jpg");
    if (startsWith(c, "\x89PNG\r\n\x1A\n"sv)) return image("image/png", "png");
    if (startsWith(c, "GIF87a") || startsWith(c, "GIF89a")) return image("image/gif", "gif");
    // RIFF containers share a prefix, so the form type at offset 8 tells WebP from WAV.
    if (startsWith(c, "RIFF") && at(c, 8, "WEBP")) return image("image/webp", "webp");
    if (startsWith(c, "RIFF") && at(c, 8, "WAVE")) return audio("audio/wav", "wav");
    if (startsWith(c, "ID3")) return audio("audio/mpeg", "mp3");
    if (startsWith(c, "OggS")) return audio("audio/ogg", "ogg");
    if (startsWith(c, "fLaC")) return audio("audio/flac", "flac");
    if (at(c, 4, "ftyp")) {
        // The brand tells an audio-only MPEG-4 file from a video.
        if (at(c, 8, "M4A ") || at(c, 8, "M4B ")) return audio("audio/mp4", "m4a");
        if (at(c, 8, "qt  ")) return video("video/quicktime", "mov");
        // Any other ftyp brand is reported as MP4 video.
        return video("video/mp4", "mp4");
    }
    if (startsWith(c, "\x1A\x45\xDF\xA3"sv)) return video("video/webm", "webm");
    if (mpegFrame(c)) {
        // Layer bits 00 mark an ADTS (AAC) header; anything else is MPEG audio.
        const bool adts = (static_cast<unsigned char>(c[1]) & 0x06) == 0;
        return adts ? audio("audio/aac", "aac") : audio("audio/mpeg", "mp3");
    }
    // Empty or unrecognised content.
    return std::nullopt;
}

std::string storeFile(const ServiceContext& ctx, std::string_view content,
                      const std::string& extension) {
    const std::string name = randomHex(16) + "." + extension;
    // Validates the generated name first, so an extension that fails the pattern throws before
    // anything is written.
    const auto path = storedPath(ctx, name);
    const auto partial = ctx.filesDir / (name + ".part");
    {
        std::ofstream out(partial, std::ios::binary | std::ios::trunc);
        out.write(content.data(), static_cast<std::streamsize>(content.size()));
        out.flush();
        if (!out) {
            std::error_code ignored;
            std::filesystem::remove(partial, ignored);
            // The partial file is removed, so a failed write leaves nothing behind.
            throw std::runtime_error("could not write an upload to " + partial.string());
        }
    }
    // A reader never sees a half-written file under its final name.
    std::filesystem::rename(partial, path);
    return name;
}

bool isStoredName(const std::string& name) {
    // Whole-string match: no slash, dot-dot or uppercase letter can pass, which keeps names inside
    // filesDir.
    static const std::regex pattern("[0-9a-f]{32}\\.[a-z0-9]{2,5}");
    return std::regex_match(name, pattern);
}

std::filesystem::path storedPath(const ServiceContext& ctx, const std::string& name) {
    if (!isStoredName(name)) throw std::invalid_argument("not a stored file name");
    return ctx.filesDir / name;
}

void removeStoredFile(const ServiceContext& ctx, const std::optional<std::string>& name) {
    if (!name || !isStoredName(*name)) return;
    std::error_code ignored;
    // Errors, such as a file that is already missing, are ignored.
    std::filesystem::remove(ctx.filesDir / *name, ignored);
}

std::string displayFileName(const std::string& name) {
    const auto slash = name.find_last_of("/\\");
    std::string last = slash == std::string::npos ? name : name.substr(slash + 1);
    std::string clean;
    for (unsigned char ch : last)
        if (ch >= 0x20 && ch != 0x7F) clean.push_back(static_cast<char>(ch));
    // Cut at 200 bytes, not characters.
    if (clean.size() > 200) clean.resize(200);
    return clean;
}

}  // namespace devservice
