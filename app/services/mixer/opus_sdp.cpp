/*
 * Rewrites an SDP so that each Opus payload type has exactly one fmtp line, carrying
 * kStudioOpusParameters. A first pass collects payload numbers from Opus rtpmap lines. A second
 * pass replaces each payload's first fmtp line and drops any later ones. Payloads that had no fmtp
 * line get one appended at the end.
 */
#include "app/services/mixer/opus_sdp.h"

#include <QRegularExpression>
#include <QSet>
#include <QStringList>

const QString kStudioOpusParameters = QStringLiteral(
    "minptime=20;useinbandfec=1;usedtx=0;stereo=1;sprop-stereo=1;maxaveragebitrate=510000;maxplaybackrate=48000");

QString preferHighQualityOpus(const QString& sdp) {
    QString normalised = sdp;
    // CRLF and lone CR both become LF, so one split handles all three line endings.
    normalised.replace(QLatin1String("\r\n"), QLatin1String("\n")).replace(QLatin1Char('\r'), QLatin1Char('\n'));
    const QStringList lines = normalised.split(QLatin1Char('\n'));

    static const QRegularExpression opusMap(QStringLiteral("^a=rtpmap:(\\d+) opus/"),
                                            QRegularExpression::CaseInsensitiveOption);
    QStringList payloads;
    for (const auto& line : lines) {
        const auto match = opusMap.match(line);
        // Repeated rtpmap lines for the same payload count only once.
        if (match.hasMatch() && !payloads.contains(match.captured(1))) payloads.append(match.captured(1));
    }
    // Returns the untouched input, line endings included.
    if (payloads.isEmpty()) return sdp;

    const auto fmtpFor = [](const QString& payload) {
        return QStringLiteral("a=fmtp:") + payload + QLatin1Char(' ') + kStudioOpusParameters;
    };
    QStringList out;
    QSet<QString> written;
    for (const auto& line : lines) {
        QString owner;
        for (const auto& payload : payloads) {
            // The whole number must match: "a=fmtp:96" is not a line of payload 9.
            const QString prefix = QStringLiteral("a=fmtp:") + payload;
            if (line.startsWith(prefix) && !(line.size() > prefix.size() && line[prefix.size()].isDigit())) {
                owner = payload;
                break;
            }
        }
        if (owner.isEmpty()) {
            out.append(line);
        } else if (!written.contains(owner)) {
            written.insert(owner);
            out.append(fmtpFor(owner));
        }
    }
    // For example, payload 111 with no fmtp line gets "a=fmtp:111 minptime=20;..." added after the
    // SDP's last line.
    for (const auto& payload : payloads)
        if (!written.contains(payload)) out.append(fmtpFor(payload));
    return out.join(QLatin1Char('\n'));
}
