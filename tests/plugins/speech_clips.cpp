/*
 * Makes speech test clips by running outside tools: espeak-ng speaks marked-up sentences, flite
 * speaks each sentence into its own file that sox pads and then joins, and sox also turns a WAV
 * into headerless PCM. Each helper reports success only when every tool it starts ends normally
 * with exit code zero.
 */
#include "tests/plugins/speech_clips.h"

#include <QProcess>
#include <QTemporaryDir>

namespace testsupport {

namespace {

// Waits at most 60 seconds, so a hung tool counts as a failure, as do a crash or a nonzero exit
// code.
bool run(const QString& program, const QStringList& arguments) {
    QProcess process;
    process.start(program, arguments);
    return process.waitForFinished(60000) && process.exitStatus() == QProcess::NormalExit &&
           process.exitCode() == 0;
}

}  // namespace

bool writeSpokenClip(const QString& path, const QStringList& sentences, const QString& voice) {
    QString markup = QStringLiteral("<speak>");
    // Escaping keeps a sentence's < or & from being read as markup. Each sentence is followed by a
    // 1.2-second break.
    for (const QString& sentence : sentences)
        markup += sentence.toHtmlEscaped() + QStringLiteral("<break time='1200ms'/>");
    markup += QStringLiteral("</speak>");
    return run(QStringLiteral("espeak-ng"),
               {QStringLiteral("-m"), QStringLiteral("-v"), voice, QStringLiteral("-w"), path,
                markup});
}

bool writeFliteClip(const QString& path, const QStringList& sentences) {
    QTemporaryDir parts;
    QStringList joined;
    for (const QString& sentence : sentences) {
        // Parts are numbered by how many are already joined, so the first sentence gives 0.wav and
        // 0-paused.wav, and the second gives 1.wav and 1-paused.wav.
        const QString spoken = parts.filePath(QString::number(joined.size()) + ".wav");
        const QString paused = parts.filePath(QString::number(joined.size()) + "-paused.wav");
        // sox turns each spoken part into 16 kHz mono 16-bit audio and pads 1.2 seconds of silence
        // at its end, so all the parts match and can be joined.
        if (!run(QStringLiteral("flite"), {"-voice", "slt", "-t", sentence, "-o", spoken}) ||
            !run(QStringLiteral("sox"),
                 {spoken, "-r", "16000", "-c", "1", "-b", "16", paused, "pad", "0", "1.2"}))
            return false;
        joined << paused;
    }
    // Given several inputs and one output, sox joins the inputs in order into path. The temporary
    // parts are deleted with parts when the function returns.
    return run(QStringLiteral("sox"), joined << path);
}

bool writeRawSpeech(const QString& wavPath, const QString& rawPath) {
    return run(
        QStringLiteral("sox"),
        {wavPath, QStringLiteral("-t"), QStringLiteral("raw"), QStringLiteral("-r"),
         QStringLiteral("16000"), QStringLiteral("-c"), QStringLiteral("1"), QStringLiteral("-b"),
         QStringLiteral("16"), QStringLiteral("-e"), QStringLiteral("signed"), rawPath});
}

}  // namespace testsupport
