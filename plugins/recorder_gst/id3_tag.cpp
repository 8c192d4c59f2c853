/*
 * Serialises an ID3v2.3 tag by hand: each field becomes a frame made of a four-letter id, a
 * big-endian size and two zero flag bytes, the frames are concatenated, and the ten-byte tag
 * header with a synchsafe size goes in front. Chapters add a CTOC frame listing the element ids
 * chp0, chp1, … and one CHAP frame per chapter carrying the same id, so the two loops must stay in
 * step.
 */
#include "plugins/recorder_gst/id3_tag.h"

namespace gstmedia {

namespace {

using Bytes = std::vector<std::uint8_t>;

void putBe32(Bytes& out, std::uint32_t value) {
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(std::uint8_t(value >> shift));
}

// UTF-16 with a byte-order mark, the one Unicode form ID3v2.3 knows.
Bytes textBody(const std::u16string& text) {
    // 0x01 selects UTF-16 with a byte-order mark; FF FE marks little-endian, matching the byte
    // order the loop below writes.
    Bytes body{0x01, 0xFF, 0xFE};
    for (char16_t unit : text) {
        body.push_back(std::uint8_t(unit & 0xFF));
        body.push_back(std::uint8_t(unit >> 8));
    }
    return body;
}

Bytes frame(const char id[5], const Bytes& body) {
    Bytes out(id, id + 4);
    // Version 2.3 frame sizes are plain 32-bit values, unlike the tag size.
    putBe32(out, std::uint32_t(body.size()));
    out.push_back(0);
    out.push_back(0);
    out.insert(out.end(), body.begin(), body.end());
    return out;
}

void append(Bytes& out, const Bytes& more) { out.insert(out.end(), more.begin(), more.end()); }

std::string elementId(std::size_t index) { return "chp" + std::to_string(index); }

}  // namespace

std::vector<std::uint8_t> id3Tag(const Id3Fields& fields) {
    Bytes frames;
    if (!fields.title.empty()) append(frames, frame("TIT2", textBody(fields.title)));
    if (!fields.artist.empty()) append(frames, frame("TPE1", textBody(fields.artist)));
    if (!fields.album.empty()) append(frames, frame("TALB", textBody(fields.album)));
    if (fields.year.size() == 4) {
        Bytes year{0x00};
        year.insert(year.end(), fields.year.begin(), fields.year.end());
        append(frames, frame("TYER", year));
    }
    if (!fields.chapters.empty()) {
        // One top-level, ordered table of contents naming every chapter.
        Bytes toc{'t', 'o', 'c', 0, 0x03, std::uint8_t(fields.chapters.size())};
        for (std::size_t i = 0; i < fields.chapters.size(); ++i) {
            const std::string id = elementId(i);
            toc.insert(toc.end(), id.begin(), id.end());
            toc.push_back(0);
        }
        append(frames, frame("CTOC", toc));
        for (std::size_t i = 0; i < fields.chapters.size(); ++i) {
            const Id3Chapter& chapter = fields.chapters[i];
            const std::string id = elementId(i);
            Bytes body(id.begin(), id.end());
            body.push_back(0);
            putBe32(body, std::uint32_t(chapter.start.count()));
            putBe32(body, std::uint32_t(chapter.end.count()));
            putBe32(body, 0xFFFFFFFF);  // no byte offsets: times only
            putBe32(body, 0xFFFFFFFF);
            append(body, frame("TIT2", textBody(chapter.title)));
            append(frames, frame("CHAP", body));
        }
    }
    Bytes tag{'I', 'D', '3', 3, 0, 0};
    const auto size = std::uint32_t(frames.size());
    // The tag's size is "synchsafe": seven bits a byte.
    for (int shift = 21; shift >= 0; shift -= 7) tag.push_back(std::uint8_t((size >> shift) & 0x7F));
    append(tag, frames);
    return tag;
}

}  // namespace gstmedia
