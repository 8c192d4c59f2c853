/*
 * Checks preferHighQualityOpus against a table of SDP texts with exact expected outputs. When an
 * Opus rtpmap is present, every CR LF and lone CR becomes LF, and that payload's fmtp lines
 * collapse into one carrying kParams, or one is appended. Without Opus the text comes back
 * unchanged.
 */
#include "app/services/mixer/opus_sdp.h"

#include <gtest/gtest.h>

namespace {

// The full parameter list every rewritten or appended Opus fmtp line must carry.
const QString kParams = QStringLiteral(
    "minptime=20;useinbandfec=1;usedtx=0;stereo=1;sprop-stereo=1;maxaveragebitrate=510000;maxplaybackrate=48000");

TEST(PreferHighQualityOpus, RewritesOpusPayloadsByteExact) {
    // The rtpmap name matches in any case ("OPUS" and "opus"), but the payload number must match
    // exactly: 9 does not claim "a=fmtp:96", so payload 9 gets its own appended line.
    const struct {
        const char* name;
        QString in;
        QString out;
    } cases[] = {
        {"replace",
         "v=0\r\nm=audio 9 UDP/TLS/RTP/SAVPF 96\r\na=rtpmap:96 OPUS/48000/2\r\na=fmtp:96 useinbandfec=0\r\na=sendonly\r\n",
         "v=0\nm=audio 9 UDP/TLS/RTP/SAVPF 96\na=rtpmap:96 OPUS/48000/2\na=fmtp:96 " + kParams + "\na=sendonly\n"},
        {"append",
         "v=0\r\na=rtpmap:111 opus/48000/2\r\na=rtpmap:0 PCMU/8000",
         "v=0\na=rtpmap:111 opus/48000/2\na=rtpmap:0 PCMU/8000\na=fmtp:111 " + kParams},
        {"no opus",
         "v=0\r\na=rtpmap:0 PCMU/8000\r\na=fmtp:0 x=1\r\n",
         "v=0\r\na=rtpmap:0 PCMU/8000\r\na=fmtp:0 x=1\r\n"},
        {"duplicate fmtp and lone CR",
         "v=0\ra=rtpmap:96 opus/48000/2\r\na=fmtp:96 a=1\r\na=fmtp:96 b=2\r\na=fmtp:97 apt=96\r\n",
         "v=0\na=rtpmap:96 opus/48000/2\na=fmtp:96 " + kParams + "\na=fmtp:97 apt=96\n"},
        {"payload 9 does not own the fmtp line of payload 96",
         "a=rtpmap:9 opus/48000/2\na=rtpmap:96 opus/48000/2\na=rtpmap:9 opus/48000/2\na=fmtp:96 x\n",
         "a=rtpmap:9 opus/48000/2\na=rtpmap:96 opus/48000/2\na=rtpmap:9 opus/48000/2\na=fmtp:96 " + kParams +
             "\n\na=fmtp:9 " + kParams},
    };
    // The case name is printed on a mismatch, so a failure names its case.
    for (const auto& c : cases) EXPECT_EQ(preferHighQualityOpus(c.in), c.out) << c.name;
}

}  // namespace
