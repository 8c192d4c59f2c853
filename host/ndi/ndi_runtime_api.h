#pragma once

// The NDI runtime's C interface as the host uses it, declared here from the
// runtime's documented behaviour. Layouts must match the runtime's own: plain
// C structs on the platform's C ABI.

#include <cstdint>

namespace ndi {

struct Source {
    const char* ndiName;     // "MACHINE (Source)"
    const char* urlAddress;  // may be null
};

struct FinderSettings {
    bool showLocalSources;
    const char* groups;    // null: the default groups
    const char* extraIps;  // null: none
};

enum RecvColorFormat : std::int32_t { kColorBgrxBgra = 0 };
enum RecvBandwidth : std::int32_t { kBandwidthHighest = 100 };

struct ReceiverSettings {
    Source sourceToConnectTo;
    RecvColorFormat colorFormat;
    RecvBandwidth bandwidth;
    bool allowVideoFields;
    const char* receiverName;
};

constexpr std::uint32_t fourCc(char a, char b, char c, char d) {
    return std::uint32_t(std::uint8_t(a)) | std::uint32_t(std::uint8_t(b)) << 8 |
           std::uint32_t(std::uint8_t(c)) << 16 | std::uint32_t(std::uint8_t(d)) << 24;
}
inline constexpr std::uint32_t kFourCcBgra = fourCc('B', 'G', 'R', 'A');
inline constexpr std::uint32_t kFourCcBgrx = fourCc('B', 'G', 'R', 'X');
inline constexpr std::int32_t kFrameFormatProgressive = 1;

struct VideoFrame {
    std::int32_t xres;
    std::int32_t yres;
    std::uint32_t fourCc;
    std::int32_t frameRateN;
    std::int32_t frameRateD;
    float pictureAspectRatio;
    std::int32_t frameFormatType;
    std::int64_t timecode;
    std::uint8_t* data;
    std::int32_t lineStrideInBytes;
    const char* metadata;
    std::int64_t timestamp;
};

// What a capture returned.
enum FrameType : std::int32_t { kFrameNone = 0, kFrameVideo = 1 };

using Finder = void*;
using Receiver = void*;

// The entry points, by the names the runtime exports them under.
using InitializeFn = bool (*)();
// The runtime's global teardown, the counterpart of its initialisation.
using DestroyFn = void (*)();
using FindCreateV2Fn = Finder (*)(const FinderSettings* settings);
using FindDestroyFn = void (*)(Finder finder);
using FindWaitForSourcesFn = bool (*)(Finder finder, std::uint32_t timeoutMs);
using FindGetCurrentSourcesFn = const Source* (*)(Finder finder, std::uint32_t* count);
using RecvCreateV3Fn = Receiver (*)(const ReceiverSettings* settings);
using RecvDestroyFn = void (*)(Receiver receiver);
// Audio and metadata outputs are left null: the host asks for video only.
using RecvCaptureV2Fn = FrameType (*)(Receiver receiver, VideoFrame* video, void* audio,
                                      void* metadata, std::uint32_t timeoutMs);
using RecvFreeVideoV2Fn = void (*)(Receiver receiver, const VideoFrame* video);

}  // namespace ndi
