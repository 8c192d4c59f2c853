/*
 * Wraps the stream's song calls: listing the songs with the current slide, saving, updating and
 * deleting a song, cueing one of its slides, stepping the cue forward or back, and clearing it.
 * Saves and updates send one payload shape built from title and body. Each call that returns a
 * single song or cue reads it from the answer's "song" object.
 */
#include "app/services/api_client.h"
#include "app/services/operation_support.h"

using namespace apiops;

namespace {

// Builds "/songs/<id>" plus an optional tail under the stream, so song 42 with "/cue" gives
// streamPath(uuid, "/songs/42/cue").
QString songPath(const QString& uuid, qint64 songId, const QString& rest = QString()) {
    return streamPath(uuid, QStringLiteral("/songs/%1").arg(songId) + rest);
}

}  // namespace

// Sends the body twice: once as written, and once split into slides by songSlidesFromBody. A body
// that yields no slides still sends "slides" as an empty array.
Json ApiClient::songWritePayload(const QString& title, const QString& body) {
    Json slides = Json::array();
    for (const QString& slide : songSlidesFromBody(body)) slides.push_back(slide.toStdString());
    return Json{{"title", title.toStdString()}, {"body", body.toStdString()}, {"slides", std::move(slides)}};
}

QCoro::Task<SongsState> ApiClient::songsIndex(QString uuid) {
    const Json answer = co_await getJson(streamPath(uuid, QStringLiteral("/songs")),
                                         QStringLiteral("Could not load songs"));
    QList<DisplaySongItem> songs = jsonread::lenientList<DisplaySongItem>(answer, "songs");
    // Without a cue object the state holds no slide, and the songs and liveBoard are kept either
    // way.
    const std::optional<Json> cue = objOr(answer, "cue", "song");
    co_return SongsState{cue ? std::optional(SongCue::fromJson(*cue)) : std::nullopt, liveBoard(answer),
                         std::move(songs)};
}

QCoro::Task<DisplaySongItem> ApiClient::songStore(QString uuid, QString title, QString body) {
    const QString failure = QStringLiteral("Could not save song");
    const Json answer = co_await postJson(streamPath(uuid, QStringLiteral("/songs")),
                                          songWritePayload(title, body), failure);
    co_return required<DisplaySongItem>(obj(answer, "song"), failure);
}

QCoro::Task<DisplaySongItem> ApiClient::songUpdate(QString uuid, qint64 songId, QString title,
                                                   QString body) {
    const QString failure = QStringLiteral("Could not update song");
    // An update is a PUT to /songs/<id> with the same payload a new song sends.
    const Json answer = co_await putJson(songPath(uuid, songId), songWritePayload(title, body), failure);
    co_return required<DisplaySongItem>(obj(answer, "song"), failure);
}

QCoro::Task<> ApiClient::songDelete(QString uuid, qint64 songId) {
    co_await deleteJson(songPath(uuid, songId), QStringLiteral("Could not delete song"));
}

QCoro::Task<SongCue> ApiClient::songCue(QString uuid, qint64 songId, qint64 slideIndex) {
    const QString failure = QStringLiteral("Could not cue song");
    // Braced literals inside a co_await expression trip g++ 12; build them first.
    const Json body{{"slide_index", slideIndex}};
    // slideIndex goes out as "slide_index". What comes back is the service's answer, not the index
    // that was sent.
    const Json answer = co_await postJson(songPath(uuid, songId, QStringLiteral("/cue")), body, failure);
    co_return required<SongCue>(obj(answer, "song"), failure);
}

// No slide is named and the body is an empty object, so which slide comes next is left to the
// service.
QCoro::Task<SongCue> ApiClient::songNext(QString uuid) {
    const QString failure = QStringLiteral("Could not advance slide");
    const Json answer = co_await postJson(streamPath(uuid, QStringLiteral("/songs/cue/next")),
                                          Json::object(), failure);
    co_return required<SongCue>(obj(answer, "song"), failure);
}

QCoro::Task<SongCue> ApiClient::songPrevious(QString uuid) {
    const QString failure = QStringLiteral("Could not go to previous slide");
    const Json answer = co_await postJson(streamPath(uuid, QStringLiteral("/songs/cue/previous")),
                                          Json::object(), failure);
    co_return required<SongCue>(obj(answer, "song"), failure);
}

// Deletes the cue path, not a song's own path as songDelete does.
QCoro::Task<> ApiClient::songClear(QString uuid) {
    co_await deleteJson(streamPath(uuid, QStringLiteral("/songs/cue")), QStringLiteral("Could not clear song"));
}
