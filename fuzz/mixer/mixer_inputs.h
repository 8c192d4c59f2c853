#pragma once

#include <QByteArrayView>
#include <QString>

// Each feeds one input (any bytes) to a reader of outside data and checks what
// must hold for every answer. Returns what was broken, or an empty text.
// Shared by the fuzzers and the corpus replay test.

// The channel codec: values, method calls and replies.
QString checkChannelCodecInput(QByteArrayView input);
// The Opus rewrite of an offer's SDP.
QString checkOpusSdpInput(QByteArrayView input);
// The JSON record readers: service records, engine reports, the saved playlist.
QString checkRecordInput(QByteArrayView input);
