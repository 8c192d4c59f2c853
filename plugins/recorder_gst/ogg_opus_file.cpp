/*
 * Writes and reads Ogg Opus files directly, without GStreamer. OggOpusFile frames packets into
 * pages: begin() writes the OpusHead page and a comment page of fixed size, add() gathers packets
 * until half a second of sound or 255 lacing values, and finish() writes the end-of-stream page
 * and then rewrites the comment page in place. Pages are synced to disk every second page and at
 * the end. oggOpusDuration reads a length back from the OpusHead pre-skip and the granule of the
 * last valid page.
 */
#include "plugins/recorder_gst/ogg_opus_file.h"

#include <algorithm>
#include <array>
#include <fstream>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <random>
#include <sys/statvfs.h>
#include <system_error>
#include <unistd.h>

namespace gstmedia {

namespace {

// A page every half second of sound; the file reaches the disk every second page.
constexpr std::int64_t kPageSamples = 24000;
constexpr int kPagesPerSync = 2;
constexpr std::size_t kMaxLacing = 255;

[[noreturn]] void raise(const char* what) { throw std::system_error(errno, std::generic_category(), what); }

void putLe32(std::vector<std::uint8_t>& out, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) out.push_back(std::uint8_t(value >> (8 * i)));
}

void putLe64(std::uint8_t* out, std::int64_t value) {
    for (int i = 0; i < 8; ++i) out[i] = std::uint8_t(std::uint64_t(value) >> (8 * i));
}

std::vector<std::uint8_t> lacingOf(std::size_t size) {
    // Each packet takes size/255 values of 255 and then the remainder: 600 bytes gives 255, 255,
    // 90, and 510 bytes gives 255, 255, 0, the 0 marking that the packet ends there.
    std::vector<std::uint8_t> lacing(size / 255, 255);
    lacing.push_back(std::uint8_t(size % 255));
    return lacing;
}

// Table for the Ogg page checksum, a most-significant-bit-first CRC-32 with no reflection; oggCrc
// starts from zero and applies no final inversion.
const std::array<std::uint32_t, 256> kCrcTable = [] {
    std::array<std::uint32_t, 256> table{};
    for (std::uint32_t i = 0; i < 256; ++i) {
        std::uint32_t r = i << 24;
        for (int bit = 0; bit < 8; ++bit) r = (r & 0x80000000u) ? (r << 1) ^ 0x04C11DB7u : r << 1;
        table[i] = r;
    }
    return table;
}();

}  // namespace

std::uint32_t oggCrc(std::span<const std::uint8_t> bytes) {
    std::uint32_t crc = 0;
    for (std::uint8_t byte : bytes) crc = (crc << 8) ^ kCrcTable[((crc >> 24) ^ byte) & 0xFF];
    return crc;
}

int opusPacketSamples(std::span<const std::uint8_t> packet) {
    if (packet.empty()) return 0;
    const int config = packet[0] >> 3;
    // Frame length in 48 kHz samples by configuration (RFC 6716, 3.1).
    int frame;
    if (config < 12) frame = std::array{480, 960, 1920, 2880}[config % 4];        // SILK
    else if (config < 16) frame = config % 2 ? 960 : 480;                         // hybrid
    else frame = std::array{120, 240, 480, 960}[config % 4];                      // CELT
    int frames;
    switch (packet[0] & 3) {
    case 0: frames = 1; break;
    case 1:
    case 2: frames = 2; break;
    default:
        if (packet.size() < 2) return 0;
        // Code 3 carries its frame count in the low six bits of the second byte; a packet too
        // short to hold it counts as none.
        frames = packet[1] & 0x3F;
    }
    const int samples = frames * frame;
    // Example: configuration 19 (CELT, 960 samples) with six frames gives 5760, the most allowed;
    // anything more counts 0.
    return samples > 5760 ? 0 : samples;  // at most 120 ms
}

std::vector<std::uint8_t> opusCommentPacket(const OpusComments& comments, std::size_t size,
                                            std::size_t& kept) {
    std::vector<std::uint8_t> packet{'O', 'p', 'u', 's', 'T', 'a', 'g', 's'};
    putLe32(packet, std::uint32_t(comments.vendor.size()));
    packet.insert(packet.end(), comments.vendor.begin(), comments.vendor.end());
    std::size_t used = packet.size() + 4;
    kept = 0;
    for (const std::string& field : comments.fields) {
        // Fields are kept in order until the first that does not fit; later, shorter ones are
        // dropped too, and `kept` tells the caller how many went in.
        if (used + 4 + field.size() > size) break;
        used += 4 + field.size();
        ++kept;
    }
    putLe32(packet, std::uint32_t(kept));
    for (std::size_t i = 0; i < kept; ++i) {
        putLe32(packet, std::uint32_t(comments.fields[i].size()));
        packet.insert(packet.end(), comments.fields[i].begin(), comments.fields[i].end());
    }
    // The padding's first byte has its low bit clear: readers may drop it.
    packet.resize(std::max(size, packet.size()), 0);
    return packet;
}

OggOpusFile::OggOpusFile(const std::string& path) {
    fd_ = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd_ < 0) raise("open");
    serial_ = std::random_device{}();
}

OggOpusFile::~OggOpusFile() {
    if (fd_ >= 0) ::close(fd_);
}

void OggOpusFile::begin(std::span<const std::uint8_t> opusHead, const OpusComments& comments) {
    writePage(opusHead, lacingOf(opusHead.size()), 0x02, 0);
    std::size_t kept = 0;
    const auto packet = opusCommentPacket(comments, kCommentPacketSize, kept);
    commentsAt_ = offset_;
    writePage(packet, lacingOf(packet.size()), 0, 0);
    if (::fdatasync(fd_) != 0) raise("fdatasync");
}

void OggOpusFile::add(std::span<const std::uint8_t> packet) {
    const auto lacing = lacingOf(packet.size());
    // A page holds at most 255 lacing values, so the current page is written first when this
    // packet's values would not fit.
    if (lacing_.size() + lacing.size() > kMaxLacing) flushPage(false);
    body_.insert(body_.end(), packet.begin(), packet.end());
    lacing_.insert(lacing_.end(), lacing.begin(), lacing.end());
    // The granule counts 48 kHz samples up to the last packet on the page, which oggOpusDuration
    // reads back.
    granule_ += opusPacketSamples(packet);
    pageSamples_ += opusPacketSamples(packet);
    if (pageSamples_ >= kPageSamples) flushPage(false);
}

std::size_t OggOpusFile::finish(const OpusComments& comments) {
    flushPage(true);
    std::size_t kept = 0;
    const auto packet = opusCommentPacket(comments, kCommentPacketSize, kept);
    const auto end = offset_;
    // The rewritten page goes back as page 1 at its old offset, with the packet padded to the same
    // kCommentPacketSize as in begin(); sequence and offset are restored afterwards.
    offset_ = commentsAt_;
    const auto sequence = sequence_;
    sequence_ = 1;
    if (::lseek(fd_, commentsAt_, SEEK_SET) < 0) raise("lseek");
    writePage(packet, lacingOf(packet.size()), 0, 0);
    sequence_ = sequence;
    offset_ = end;
    if (::fdatasync(fd_) != 0) raise("fdatasync");
    finished_ = true;
    return kept;
}

std::int64_t OggOpusFile::freeSpace() const {
    struct statvfs info {};
    if (::fstatvfs(fd_, &info) != 0) raise("fstatvfs");
    return std::int64_t(info.f_bavail) * std::int64_t(info.f_frsize);
}

void OggOpusFile::flushPage(bool last) {
    // A last page is written even when empty, so the stream ends with an end-of-stream flag.
    if (lacing_.empty() && !last) return;
    writePage(body_, lacing_, last ? 0x04 : 0, granule_);
    body_.clear();
    lacing_.clear();
    pageSamples_ = 0;
    // writePage has already advanced sequence_, so the sync falls on every second page by sequence
    // number, and always on the last.
    if (last || sequence_ % kPagesPerSync == 0)
        if (::fdatasync(fd_) != 0) raise("fdatasync");
}

void OggOpusFile::writePage(std::span<const std::uint8_t> data, const std::vector<std::uint8_t>& lacing,
                            std::uint8_t flags, std::int64_t granule) {
    // Header layout: capture pattern, version 0, flags, granule at byte 6, serial at 14, sequence
    // at 18, checksum at 22, segment count at 26, then lacing values and body.
    std::vector<std::uint8_t> page{'O', 'g', 'g', 'S', 0, flags};
    page.resize(14);
    putLe64(page.data() + 6, granule);
    putLe32(page, serial_);
    putLe32(page, sequence_++);
    putLe32(page, 0);  // the checksum, filled in below
    page.push_back(std::uint8_t(lacing.size()));
    page.insert(page.end(), lacing.begin(), lacing.end());
    page.insert(page.end(), data.begin(), data.end());
    // The checksum covers the whole page with its own field still zero, and is stored
    // little-endian.
    const std::uint32_t crc = oggCrc(page);
    for (int i = 0; i < 4; ++i) page[22 + i] = std::uint8_t(crc >> (8 * i));
    writeAll(page);
}

void OggOpusFile::writeAll(const std::vector<std::uint8_t>& bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd_, bytes.data() + done, bytes.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            raise("write");
        }
        done += std::size_t(n);
    }
    offset_ += std::int64_t(bytes.size());
}

}  // namespace gstmedia

namespace gstmedia {

namespace {

std::uint32_t le32(const std::uint8_t* p) { return p[0] | p[1] << 8 | p[2] << 16 | std::uint32_t(p[3]) << 24; }

// The whole page that starts at `at` in `bytes`, when its checksum holds.
std::optional<std::size_t> pageLength(const std::vector<std::uint8_t>& bytes, std::size_t at) {
    // Needs the 27-byte header and the capture pattern; the length is the header, the lacing table
    // and the sum of its values.
    if (at + 27 > bytes.size() || std::memcmp(&bytes[at], "OggS", 4) != 0) return std::nullopt;
    const std::size_t segments = bytes[at + 26];
    if (at + 27 + segments > bytes.size()) return std::nullopt;
    std::size_t length = 27 + segments;
    for (std::size_t i = 0; i < segments; ++i) length += bytes[at + 27 + i];
    if (at + length > bytes.size()) return std::nullopt;
    std::vector<std::uint8_t> page(bytes.begin() + at, bytes.begin() + at + length);
    const std::uint32_t stored = le32(&page[22]);
    std::fill(page.begin() + 22, page.begin() + 26, 0);
    if (oggCrc(page) != stored) return std::nullopt;
    return length;
}

}  // namespace

std::optional<std::chrono::milliseconds> oggOpusDuration(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::vector<std::uint8_t> head(27 + 255 + 19);
    in.read(reinterpret_cast<char*>(head.data()), head.size());
    head.resize(std::size_t(in.gcount()));
    const auto first = pageLength(head, 0);
    if (!first) return std::nullopt;
    const std::size_t body = 27 + head[26];
    if (body + 19 > head.size() || std::memcmp(&head[body], "OpusHead", 8) != 0) return std::nullopt;
    const int preSkip = head[body + 10] | head[body + 11] << 8;

    // The last whole page that ends a packet carries the length.
    in.clear();
    in.seekg(0, std::ios::end);
    const std::int64_t size = in.tellg();
    // A page is at most 27 + 255 + 255 × 255 = 65,307 bytes, so the last 128 KiB holds the last
    // whole page even when a partial page trails it.
    const std::int64_t from = std::max<std::int64_t>(0, size - 2 * 65536);
    std::vector<std::uint8_t> tail(std::size_t(size - from));
    in.seekg(from);
    in.read(reinterpret_cast<char*>(tail.data()), tail.size());
    // Scans backwards from the last offset where a 27-byte header fits, so the first page found is
    // the latest one whose checksum holds.
    for (std::size_t at = tail.size() < 27 ? 0 : tail.size() - 27 + 1; at-- > 0;) {
        if (!pageLength(tail, at)) continue;
        std::int64_t granule = 0;
        for (int i = 7; i >= 0; --i) granule = granule << 8 | tail[at + 6 + i];
        if (granule <= 0) continue;  // a header page, or no packet ends here
        // Example: granule 48,312 with pre-skip 312 gives 48,000 samples, which is 1000 ms.
        return std::chrono::milliseconds(std::max<std::int64_t>(0, granule - preSkip) * 1000 / 48000);
    }
    return std::chrono::milliseconds(0);
}

}  // namespace gstmedia
