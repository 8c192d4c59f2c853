#pragma once

#include <chrono>
#include <optional>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace gstmedia {

// The tags of an Opus comment header: "KEY=value" in UTF-8.
struct OpusComments {
    std::string vendor;
    std::vector<std::string> fields;
};

// Writes an Ogg Opus file as the encoder hands over packets, readable at every
// moment: a page reaches the file every half second and the file is synced to
// the disk every second, so a kill or a power cut loses at most the last
// second and a half. The comment header is written at its full size from the
// start, zero-padded as Opus allows, so the chapters known only at the end
// are written into it in place instead of copying the whole file.
// Raises std::system_error with the failing call's errno.
class OggOpusFile {
public:
    // Creates `path`, which must not exist yet.
    explicit OggOpusFile(const std::string& path);
    ~OggOpusFile();
    OggOpusFile(const OggOpusFile&) = delete;
    OggOpusFile& operator=(const OggOpusFile&) = delete;

    // The encoder's identification header, then the comments.
    void begin(std::span<const std::uint8_t> opusHead, const OpusComments& comments);
    void add(std::span<const std::uint8_t> packet);
    // Ends the stream and writes `comments` over the first ones; fields that
    // do not fit are left out from the end. Gives how many fields fit.
    std::size_t finish(const OpusComments& comments);

    std::int64_t bytesWritten() const { return offset_; }
    int pagesWritten() const { return int(sequence_); }
    // Bytes free on the file's file system.
    std::int64_t freeSpace() const;

    // The room the comment header always takes.
    static constexpr std::size_t kCommentPacketSize = 65024;

private:
    void writePage(std::span<const std::uint8_t> packetData, const std::vector<std::uint8_t>& lacing,
                   std::uint8_t flags, std::int64_t granule);
    void flushPage(bool last);
    void writeAll(const std::vector<std::uint8_t>& bytes);

    int fd_ = -1;
    std::uint32_t serial_;
    std::uint32_t sequence_ = 0;
    std::int64_t offset_ = 0;
    std::int64_t commentsAt_ = -1;
    std::int64_t granule_ = 0;
    std::vector<std::uint8_t> body_;
    std::vector<std::uint8_t> lacing_;
    std::int64_t pageSamples_ = 0;
    std::chrono::steady_clock::time_point lastSync_;
    bool finished_ = false;
};

// The Opus packet's length in samples at 48 kHz; 0 when it is malformed.
int opusPacketSamples(std::span<const std::uint8_t> packet);

// The comment header packet, zero-padded to `size`; fields that do not fit are
// left out from the end, and `kept` says how many fit.
std::vector<std::uint8_t> opusCommentPacket(const OpusComments& comments, std::size_t size,
                                            std::size_t& kept);

// The length of an Ogg Opus file's sound, read from its last whole page, so
// also of a file cut short; none when it is not Ogg Opus.
std::optional<std::chrono::milliseconds> oggOpusDuration(const std::string& path);

// The Ogg page checksum (CRC-32, polynomial 0x04C11DB7, not reflected).
std::uint32_t oggCrc(std::span<const std::uint8_t> bytes);

}  // namespace gstmedia
