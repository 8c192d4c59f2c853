#pragma once

#include <QByteArrayView>
#include <QString>

// Feeds one input (UTF-8, possibly broken) to the typed, completion and
// spoken grammars and checks what holds for every answer. Returns what was
// broken, or an empty text. Shared by the fuzzer and the corpus replay test.
QString checkScriptureInput(QByteArrayView input);
