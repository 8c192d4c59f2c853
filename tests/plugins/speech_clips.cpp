#include "tests/plugins/speech_clips.h"

#include <QProcess>

namespace testsupport {

namespace {

bool run(const QString& program, const QStringList& arguments) {
    QProcess process;
    process.start(program, arguments);
    return process.waitForFinished(60000) && process.exitStatus() == QProcess::NormalExit &&
           process.exitCode() == 0;
}

}  // namespace

bool writeSpokenClip(const QString& path, const QStringList& sentences) {
    QString markup = QStringLiteral("<speak>");
    for (const QString& sentence : sentences)
        markup += sentence.toHtmlEscaped() + QStringLiteral("<break time='1200ms'/>");
    markup += QStringLiteral("</speak>");
    return run(QStringLiteral("espeak-ng"),
               {QStringLiteral("-m"), QStringLiteral("-v"), QStringLiteral("en-us"),
                QStringLiteral("-w"), path, markup});
}

bool writeRawSpeech(const QString& wavPath, const QString& rawPath) {
    return run(
        QStringLiteral("sox"),
        {wavPath, QStringLiteral("-t"), QStringLiteral("raw"), QStringLiteral("-r"),
         QStringLiteral("16000"), QStringLiteral("-c"), QStringLiteral("1"), QStringLiteral("-b"),
         QStringLiteral("16"), QStringLiteral("-e"), QStringLiteral("signed"), rawPath});
}

}  // namespace testsupport
