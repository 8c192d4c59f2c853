#pragma once

#include "engine/value.h"

#include <cstdint>

// Encodes 4-byte BGRX/BGRA pictures as baseline JPEG (quality 72, 4:2:0; the
// fourth byte is ignored, so no alpha is carried). One encoder per thread: it
// keeps its compressor and output buffer between pictures.
class JpegEncoder {
public:
    static constexpr int kQuality = 72;

    JpegEncoder();
    ~JpegEncoder();
    JpegEncoder(const JpegEncoder&) = delete;
    JpegEncoder& operator=(const JpegEncoder&) = delete;

    // Empty when the picture cannot be encoded.
    engine::Bytes encodeBgrx(const std::uint8_t* pixels, int width, int height, int lineStride);

private:
    void* compressor_;
    unsigned char* buffer_ = nullptr;
    unsigned long capacity_ = 0;
};
