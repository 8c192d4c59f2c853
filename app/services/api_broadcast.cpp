/*
 * Client calls for a creator's studio and live stream. Each call gets or posts against the
 * stream's path through the JSON helpers and turns the answer into a summary type. Pause and end
 * share streamCommand, which reads an optional event and a required stream from the answer.
 */
#include "app/services/api_client.h"
#include "app/services/operation_support.h"

using namespace apiops;

namespace {

// Posts with no body. An answer without an "event" object yields a transition with no event. The
// "stream" object goes through required, with the same failure text.
QCoro::Task<StreamTransition> streamCommand(ApiClient& api, QString uuid, QString action,
                                            QString failure) {
    const Json answer = co_await api.postJson(streamPath(uuid, action), std::nullopt, failure);
    const std::optional<Json> event = obj(answer, "event");
    StreamSummary stream = required<StreamSummary>(obj(answer, "stream"), failure);
    co_return StreamTransition{event ? std::optional(EventSummary::fromJson(*event)) : std::nullopt,
                               std::move(stream)};
}

}  // namespace

QCoro::Task<CreatorHome> ApiClient::creatorHome() {
    co_return CreatorHome::fromJson(
        co_await getJson(QStringLiteral("/creator/home"), QStringLiteral("Could not load studio")));
}

QCoro::Task<PublishInfo> ApiClient::goLive(QString uuid, std::optional<qint64> eventId) {
    Json body = Json::object();
    // With no event id, an empty JSON object is still sent as the body.
    if (eventId) body["event_id"] = *eventId;
    const Json answer = co_await postJson(streamPath(uuid, QStringLiteral("/go-live")), body,
                                          QStringLiteral("Could not go live"));
    // The answer nests the endpoints under "publish"; gather them into the
    // shape PublishInfo reads.
    const Json endpoints = obj(answer, "publish").value_or(Json::object());
    Json info = Json::object();
    // Endpoint keys absent from "publish" stay absent from info; they are not set to null.
    for (const char* key : {"whip_url", "hls_url", "whep_url"}) {
        if (const auto it = endpoints.find(key); it != endpoints.end()) info[key] = *it;
    }
    if (auto stream = obj(answer, "stream")) info["stream"] = std::move(*stream);
    if (auto event = obj(answer, "event")) info["event"] = std::move(*event);
    co_return PublishInfo::fromJson(info);
}

QCoro::Task<PublishInfo> ApiClient::publish(QString uuid) {
    co_return PublishInfo::fromJson(co_await getJson(streamPath(uuid, QStringLiteral("/publish")),
                                                     QStringLiteral("Publish info unavailable")));
}

QCoro::Task<StreamTransition> ApiClient::pauseStream(QString uuid) {
    return streamCommand(*this, uuid, QStringLiteral("/pause"), QStringLiteral("Could not pause"));
}

QCoro::Task<StreamTransition> ApiClient::endStream(QString uuid) {
    return streamCommand(*this, uuid, QStringLiteral("/end"), QStringLiteral("Could not end stream"));
}
