/*
 * Parses the stream, event, publishing and creator-home records from service JSON, supplies
 * defaults where the service leaves a value out, and answers simple status questions about them.
 */
#include "app/models/broadcast.h"

#include "app/models/json_read.h"

using namespace jsonread;

StreamSummary StreamSummary::fromJson(const Json& map) {
    StreamSummary stream;
    // A stream whose uuid is missing or is not text throws instead of giving a record.
    stream.uuid_ = requiredText(map, "uuid");
    stream.title_ = text(map, "title", QStringLiteral("Untitled"));
    // A missing status reads as offline, so isLive() is false for it.
    stream.status_ = text(map, "status", QStringLiteral("offline"));
    stream.description_ = optText(map, "description");
    stream.isPublic_ = optBool(map, "is_public");
    stream.chatEnabled_ = optBool(map, "chat_enabled");
    stream.listenUrl_ = optText(map, "listen_url");
    return stream;
}

bool StreamSummary::isLive() const { return status_ == QStringLiteral("live"); }

EventSummary EventSummary::fromJson(const Json& map) {
    EventSummary event;
    // An id that is missing, or cannot be read as an integer, becomes 0.
    event.id_ = integer(map, "id", 0);
    event.uuid_ = optText(map, "uuid");
    event.title_ = optText(map, "title");
    event.status_ = text(map, "status", QStringLiteral("scheduled"));
    event.url_ = optText(map, "url");
    return event;
}

bool EventSummary::isOpen() const {
    // Every other status string counts as closed, and the comparisons are case-sensitive.
    return status_ == QStringLiteral("live") || status_ == QStringLiteral("paused")
           || status_ == QStringLiteral("scheduled");
}

EventSummary EventSummary::copyWithStatus(const QString& status) const {
    // Copies every field and replaces only the status, leaving this record untouched.
    EventSummary copy = *this;
    copy.status_ = status;
    return copy;
}

PublishInfo PublishInfo::fromJson(const Json& map) {
    PublishInfo info;
    info.stream_ = optObject<StreamSummary>(map, "stream");
    info.event_ = optObject<EventSummary>(map, "event");
    // An absent WHIP address becomes empty text, not an empty optional.
    info.whipUrl_ = text(map, "whip_url", QString());
    info.hlsUrl_ = optText(map, "hls_url");
    info.whepUrl_ = optText(map, "whep_url");
    return info;
}

CreatorHome CreatorHome::fromJson(const Json& map) {
    CreatorHome home;
    home.organization_ = optObject<OrgSummary>(map, "organization");
    home.stream_ = optObject<StreamSummary>(map, "stream");
    home.openEvent_ = optObject<EventSummary>(map, "open_event");
    // A single entry in streams that is not an object fails the whole home.
    home.streams_ = strictList<StreamSummary>(map, "streams");
    home.onboarded_ = optBool(map, "onboarded");
    home.canBroadcast_ = boolean(map, "can_broadcast", false);
    return home;
}
