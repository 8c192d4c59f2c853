/*
 * Writes and reads the WAV files used for training clips. writeWav emits a 44-byte RIFF header
 * with one "fmt " chunk and one "data" chunk. readWav walks the chunks of any RIFF/WAVE file and
 * accepts it only when a "fmt " chunk declaring PCM, one channel, the decoder's sample rate and 16
 * bits comes before "data".
 */
#include "plugins/speech_pocketsphinx/wav_file.h"

#include "plugins/speech_pocketsphinx/sphinx_decoder.h"

#include <algorithm>
#include <cstring>
#include <fstream>

namespace speech {

namespace {

constexpr std::uint32_t kRate = SphinxDecoder::kSampleRate;

// Writes the value's raw bytes in the machine's own byte order.
template <class T>
void put(std::ofstream& out, T value) {
    out.write(reinterpret_cast<const char*>(&value), sizeof value);
}

}  // namespace

void writeWav(const std::string& path, std::span<const std::int16_t> samples) {
    std::ofstream out(path, std::ios::binary);
    // Two bytes per mono 16-bit sample.
    const auto bytes = std::uint32_t(samples.size() * 2);
    out.write("RIFF", 4);
    // The RIFF size counts everything after its own eight bytes: the 36 header bytes that follow
    // plus the samples.
    put<std::uint32_t>(out, 36 + bytes);
    out.write("WAVEfmt ", 8);
    put<std::uint32_t>(out, 16);
    put<std::uint16_t>(out, 1);  // PCM
    put<std::uint16_t>(out, 1);  // mono
    put<std::uint32_t>(out, kRate);
    // Byte rate is the sample rate times two bytes per frame; the next field, 2, is the block
    // alignment.
    put<std::uint32_t>(out, kRate * 2);
    put<std::uint16_t>(out, 2);
    put<std::uint16_t>(out, 16);
    out.write("data", 4);
    put<std::uint32_t>(out, bytes);
    out.write(reinterpret_cast<const char*>(samples.data()), bytes);
    if (!out) throw DecoderError("The recording cannot be written to " + path + ".", false);
}

std::vector<std::int16_t> readWav(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    // A missing or unreadable file yields no bytes and fails the size check below.
    const std::vector<char> bytes((std::istreambuf_iterator<char>(in)), {});
    if (bytes.size() < 12 || std::memcmp(bytes.data(), "RIFF", 4) != 0 ||
        std::memcmp(bytes.data() + 8, "WAVE", 4) != 0)
        return {};
    // Chunks after the header: "fmt " must say 16 kHz mono PCM before "data".
    bool format = false;
    for (std::size_t at = 12; at + 8 <= bytes.size();) {
        std::uint32_t size = 0;
        std::memcpy(&size, bytes.data() + at + 4, 4);
        const char* body = bytes.data() + at + 8;
        const std::size_t available = bytes.size() - at - 8;
        // The fields are read only when at least 16 bytes of body are actually present, so a
        // truncated chunk leaves the format unaccepted.
        if (std::memcmp(bytes.data() + at, "fmt ", 4) == 0 && size >= 16 && available >= 16) {
            std::uint16_t encoding = 0;
            std::uint16_t channels = 0;
            std::uint32_t rate = 0;
            std::uint16_t bits = 0;
            std::memcpy(&encoding, body, 2);
            std::memcpy(&channels, body + 2, 2);
            std::memcpy(&rate, body + 4, 4);
            // Bits per sample sits at offset 14, after the byte rate at 8 and the block alignment
            // at 12.
            std::memcpy(&bits, body + 14, 2);
            format = encoding == 1 && channels == 1 && rate == kRate && bits == 16;
        } else if (std::memcmp(bytes.data() + at, "data", 4) == 0) {
            // A "data" chunk before any acceptable "fmt " chunk rejects the file.
            if (!format) return {};
            // A data chunk claiming more than the file holds is cut to what remains; an odd
            // trailing byte is dropped. Example: size 1000 with 600 bytes left gives 300 samples.
            std::vector<std::int16_t> samples(std::min<std::size_t>(size, available) / 2);
            std::memcpy(samples.data(), body, samples.size() * 2);
            return samples;
        }
        // Odd-sized chunks carry one pad byte, so a chunk of size 5 advances by 14.
        at += 8 + size + (size & 1);
    }
    return {};
}

}  // namespace speech
