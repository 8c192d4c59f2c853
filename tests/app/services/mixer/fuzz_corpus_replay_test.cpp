/*
 * Replays each saved fuzz corpus file through the matching mixer input checker in an ordinary test
 * run.
 */
#include "fuzz/mixer/mixer_inputs.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

namespace {

// Every input the fuzzers kept still passes its reader's checks in the
// ordinary build.
TEST(MixerFuzzCorpus, ReplaysWithoutFault) {
    using Check = QString (*)(QByteArrayView);
    const std::vector<std::pair<QString, Check>> readers = {
        {QStringLiteral("channel_codec"), checkChannelCodecInput},
        {QStringLiteral("opus_sdp"), checkOpusSdpInput},
        {QStringLiteral("records"), checkRecordInput},
    };
    for (const auto& [name, check] : readers) {
        // MIXER_FUZZ_CORPUS is a build-time path, and each checker's files sit in a subfolder
        // named after it.
        const QDir corpus(QStringLiteral(MIXER_FUZZ_CORPUS "/") + name);
        const QStringList files = corpus.entryList(QDir::Files);
        // An empty or missing folder fails the check for that reader rather than passing silently.
        EXPECT_FALSE(files.isEmpty()) << name.toStdString();
        for (const QString& file : files) {
            QFile input(corpus.filePath(file));
            ASSERT_TRUE(input.open(QIODevice::ReadOnly)) << file.toStdString();
            // A checker returns an empty string on success. Any other text is its complaint, which
            // is reported with the reader and file name.
            EXPECT_EQ(check(input.readAll()).toStdString(), "") << name.toStdString() << "/" << file.toStdString();
        }
    }
}

}  // namespace
