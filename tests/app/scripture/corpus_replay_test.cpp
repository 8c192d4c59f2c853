#include "fuzz/scripture/scripture_input.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

namespace {

// Every input the fuzzer has kept still passes its checks in the normal build.
TEST(FuzzCorpus, ReplaysWithoutFault) {
    const QDir corpus(QStringLiteral(SCRIPTURE_FUZZ_CORPUS));
    const QStringList files = corpus.entryList(QDir::Files);
    ASSERT_FALSE(files.isEmpty());
    for (const QString& name : files) {
        QFile file(corpus.filePath(name));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << name.toStdString();
        EXPECT_EQ(checkScriptureInput(file.readAll()).toStdString(), "") << name.toStdString();
    }
}

}  // namespace
