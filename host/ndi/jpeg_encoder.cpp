/*
 * Wraps one libjpeg-turbo compressor and one reusable output buffer; each call compresses into
 * that buffer and returns a copy of the encoded bytes.
 */
#include "host/ndi/jpeg_encoder.h"

#include <turbojpeg.h>

#include <climits>

JpegEncoder::JpegEncoder() : compressor_(tjInitCompress()) {}

JpegEncoder::~JpegEncoder() {
    tjFree(buffer_);
    if (compressor_) tjDestroy(compressor_);
}

engine::Bytes JpegEncoder::encodeBgrx(const std::uint8_t* pixels, int width, int height,
                                      int lineStride) {
    if (!compressor_ || !pixels || width <= 0 || height <= 0) return {};
    // A buffer of the worst-case size, kept for the next picture of that size
    // or smaller, so encoding never reallocates mid-way.
    const unsigned long needed = tjBufSize(width, height, TJSAMP_420);
    // tjBufSize signals failure with -1, and tjAlloc takes an int, so any larger size is refused.
    if (needed == static_cast<unsigned long>(-1) || needed > unsigned(INT_MAX)) return {};
    if (needed > capacity_) {
        tjFree(buffer_);
        buffer_ = tjAlloc(int(needed));
        // A failed allocation leaves no buffer and a capacity of zero, so the next call tries
        // again.
        capacity_ = buffer_ ? needed : 0;
        if (!buffer_) return {};
    }
    // With TJFLAG_NOREALLOC the compressor writes into the existing buffer, taking its capacity in
    // and handing the encoded length back out.
    unsigned long size = capacity_;
    if (tjCompress2(compressor_, pixels, width, lineStride, height, TJPF_BGRX, &buffer_, &size,
                    TJSAMP_420, kQuality, TJFLAG_NOREALLOC) != 0)
        return {};
    // The bytes are copied out, so the buffer can be reused for the next picture.
    return engine::Bytes(buffer_, buffer_ + size);
}
