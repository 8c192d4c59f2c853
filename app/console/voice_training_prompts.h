#pragma once

#include <QList>
#include <QString>

// The sentences an operator reads to train the recognizer to their voice:
// references as preachers say them, with the book names the recognizer finds
// hardest, and ordinary sermon sentences. None is a sentence the listening
// bench tests with.
const QList<QString>& voiceTrainingPrompts();

// The words of a prompt as the recognizer writes them: lower case, no
// punctuation.
QString promptWords(const QString& prompt);
