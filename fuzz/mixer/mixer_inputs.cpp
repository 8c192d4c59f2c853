/*
 * Holds the fuzz checks for the mixer's readers of outside data. Each check feeds the bytes to
 * readers and counts their expected refusals as valid answers. It lets any other exception escape
 * to the fuzzer, and returns a description of a broken property or an empty string. The codec
 * check round-trips what decodes, and the SDP check tests the Opus rewrite for idempotence and
 * leftover CRs. The record check hands parsed JSON to each record's fromJson, and the raw text to
 * a playlist store through in-memory preferences.
 */
#include "fuzz/mixer/mixer_inputs.h"

#include "app/models/account.h"
#include "app/models/broadcast.h"
#include "app/models/failure.h"
#include "app/models/listen_page.h"
#include "app/models/media.h"
#include "app/models/mixer_records.h"
#include "app/services/mixer/opus_sdp.h"
#include "app/services/mixer/playlist_queue_store.h"
#include "engine/codec.h"
#include "engine/facilities/preferences.h"
#include "engine/platform_exception.h"

#include <QMap>
#include <nlohmann/json.hpp>

namespace {

// A view over the input's memory, not a copy; it is valid only while the input is.
std::span<const std::uint8_t> bytesOf(QByteArrayView input) {
    return {reinterpret_cast<const std::uint8_t*>(input.data()), std::size_t(input.size())};
}

// Refusals are the codec's answer to bad bytes; anything else escapes and is a find.
template <class F>
bool refused(F&& read) {
    // True for the two refusal types, false when the read succeeds; every other exception
    // propagates to the caller.
    try {
        read();
        return false;
    } catch (const engine::codec::CodecError&) {
        return true;
    } catch (const engine::PlatformException&) {
        return true;
    }
}

// Preferences kept in a map for the playlist store. getBool answers nothing for any key, and
// setBool keeps nothing.
class MemoryPreferences : public engine::Preferences {
public:
    QMap<QString, QString> strings;
    std::optional<QString> getString(const QString& key) const override {
        if (!strings.contains(key)) return std::nullopt;
        return strings.value(key);
    }
    std::optional<bool> getBool(const QString&) const override { return std::nullopt; }
    void setString(const QString& key, const QString& value) override { strings[key] = value; }
    void setBool(const QString&, bool) override {}
    void remove(const QString& key) override { strings.remove(key); }
};

template <class Record>
void read(const Json& json) {
    // Only AppException counts as a refusal; any other exception escapes and is reported by the
    // fuzzer.
    try {
        Record::fromJson(json);
    } catch (const AppException&) {
        // a value of the wrong type: the reader's way of refusing
    }
}

}  // namespace

QString checkChannelCodecInput(QByteArrayView input) {
    const auto bytes = bytesOf(input);
    engine::Value value;
    // Compared as encoded bytes: a NaN is never equal to itself as a value,
    // yet it must come back bit for bit.
    if (!refused([&] { value = engine::codec::decode(bytes); })) {
        // Compares the second encoding with the first, not with the input bytes, so an input
        // encoded differently from the encoder's own output still passes.
        const auto encoded = engine::codec::encode(value);
        if (engine::codec::encode(engine::codec::decode(encoded)) != encoded)
            return QStringLiteral("a decoded value changed when encoded and decoded again");
    }
    engine::codec::MethodCall call;
    if (!refused([&] { call = engine::codec::decodeMethodCall(bytes); })) {
        const auto encoded = engine::codec::encodeMethodCall(call);
        if (engine::codec::encodeMethodCall(engine::codec::decodeMethodCall(encoded)) != encoded)
            return QStringLiteral("a method call changed when encoded and decoded again");
    }
    // Replies are only checked for throwing nothing but refusals; they are not round-tripped.
    refused([&] { engine::codec::decodeReply(bytes); });
    return {};
}

QString checkOpusSdpInput(QByteArrayView input) {
    const QString sdp = QString::fromUtf8(input);
    const QString rewritten = preferHighQualityOpus(sdp);
    // The CR rule applies only when the rewrite changed the text; an input left as it was may keep
    // its CRs.
    if (rewritten != sdp && rewritten.contains(QLatin1Char('\r')))
        return QStringLiteral("a rewritten SDP still holds a CR");
    if (preferHighQualityOpus(rewritten) != rewritten)
        return QStringLiteral("rewriting twice differs from rewriting once");
    return {};
}

QString checkRecordInput(QByteArrayView input) {
    // With no callback and exceptions off, invalid JSON yields a discarded value instead of
    // throwing.
    const Json json = Json::parse(input.begin(), input.end(), nullptr, false);
    if (!json.is_discarded()) {
        read<AppUser>(json);
        read<OrgSummary>(json);
        read<StreamSummary>(json);
        read<EventSummary>(json);
        read<PublishInfo>(json);
        read<CreatorHome>(json);
        read<ScriptureCue>(json);
        read<ScriptureSuggestion>(json);
        read<SongCue>(json);
        read<DisplaySongItem>(json);
        read<NdiCue>(json);
        read<LibraryAsset>(json);
        read<GalleryItem>(json);
        read<MixerTrack>(json);
        read<AudioInputDevice>(json);
        read<PlaylistQueueEntry>(json);
    }
    // The saved playlist is read back from the preferences as text.
    MemoryPreferences preferences;
    // The whole input, as text, becomes the saved playlist under the key for "s".
    preferences.setString(PlaylistQueueStore::keyFor(QStringLiteral("s")), QString::fromUtf8(input));
    PlaylistQueueStore store(preferences, [](const QString&) { return false; });
    // Every entry load returns must have a non-empty id, whatever the saved text held.
    for (const auto& entry : store.load(QStringLiteral("s")))
        if (entry.id.isEmpty()) return QStringLiteral("a saved entry without an id was loaded");
    return {};
}
