/*
 * Declares the read-only records the console gets from the service about its streams, events,
 * publishing endpoints and studio home. Each one is built only by its fromJson, because the
 * default constructors are private, and compares field by field. CreatorHome nests the other
 * records along with the organisation record, and PublishInfo nests a stream and an event. The
 * optionals keep an absent value apart from an empty or false one.
 */
#pragma once

#include "app/models/account.h"
#include "app/models/json_fwd.h"

#include <QList>
#include <QString>

#include <optional>

// One stream: a channel the organisation broadcasts on.
class StreamSummary {
public:
    // Throws when the uuid is absent or not text; the other fields take defaults.
    static StreamSummary fromJson(const Json& map);

    const QString& uuid() const { return uuid_; }
    const QString& title() const { return title_; }
    const QString& status() const { return status_; }
    const std::optional<QString>& description() const { return description_; }
    std::optional<bool> isPublic() const { return isPublic_; }
    std::optional<bool> chatEnabled() const { return chatEnabled_; }
    const std::optional<QString>& listenUrl() const { return listenUrl_; }

    // True only when the status is exactly "live".
    bool isLive() const;

    bool operator==(const StreamSummary&) const = default;

private:
    StreamSummary() = default;

    // Comes from the required uuid, because fromJson throws without one.
    QString uuid_;
    QString title_;
    // Defaults to "offline" when the service leaves it out.
    QString status_;
    std::optional<QString> description_;
    std::optional<bool> isPublic_;
    std::optional<bool> chatEnabled_;
    std::optional<QString> listenUrl_;
};

// One live event (a service or broadcast) of a stream.
class EventSummary {
public:
    static EventSummary fromJson(const Json& map);

    // Zero when the service sent no id, or one that could not be read as an integer.
    qint64 id() const { return id_; }
    const std::optional<QString>& uuid() const { return uuid_; }
    const std::optional<QString>& title() const { return title_; }
    const QString& status() const { return status_; }
    const std::optional<QString>& url() const { return url_; }

    // Live, paused and scheduled events are open.
    bool isOpen() const;
    // The same event shown with another status, without reloading it.
    EventSummary copyWithStatus(const QString& status) const;

    bool operator==(const EventSummary&) const = default;

private:
    EventSummary() = default;

    qint64 id_ = 0;
    std::optional<QString> uuid_;
    std::optional<QString> title_;
    // Defaults to "scheduled", which isOpen() treats as open.
    QString status_;
    std::optional<QString> url_;
};

// Where the console publishes its audio.
class PublishInfo {
public:
    static PublishInfo fromJson(const Json& map);

    const std::optional<StreamSummary>& stream() const { return stream_; }
    const std::optional<EventSummary>& event() const { return event_; }
    // Empty when the service gave no WHIP address.
    const QString& whipUrl() const { return whipUrl_; }
    const std::optional<QString>& hlsUrl() const { return hlsUrl_; }
    const std::optional<QString>& whepUrl() const { return whepUrl_; }

    bool operator==(const PublishInfo&) const = default;

private:
    PublishInfo() = default;

    std::optional<StreamSummary> stream_;
    std::optional<EventSummary> event_;
    QString whipUrl_;
    std::optional<QString> hlsUrl_;
    std::optional<QString> whepUrl_;
};

// The creator's studio home: what the console loads first.
class CreatorHome {
public:
    static CreatorHome fromJson(const Json& map);

    // Absent when the service sends null or no organisation at all.
    const std::optional<OrgSummary>& organization() const { return organization_; }
    // The service's suggestion for the current stream.
    const std::optional<StreamSummary>& stream() const { return stream_; }
    const std::optional<EventSummary>& openEvent() const { return openEvent_; }
    const QList<StreamSummary>& streams() const { return streams_; }
    std::optional<bool> onboarded() const { return onboarded_; }
    // Unlike the other flags this is a plain bool, so an absent value reads as false.
    bool canBroadcast() const { return canBroadcast_; }

    bool operator==(const CreatorHome&) const = default;

private:
    CreatorHome() = default;

    std::optional<OrgSummary> organization_;
    std::optional<StreamSummary> stream_;
    std::optional<EventSummary> openEvent_;
    QList<StreamSummary> streams_;
    std::optional<bool> onboarded_;
    bool canBroadcast_ = false;
};
