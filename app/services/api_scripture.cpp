/*
 * Wraps the stream's scripture calls: a search that returns suggestions for query text, a read of
 * what the listen page shows, a store that cues a reference, and a delete that clears it. Each
 * call builds its path under the stream's uuid with streamPath and passes the request a sentence
 * to use for its failure.
 */
#include "app/services/api_client.h"
#include "app/services/operation_support.h"

using namespace apiops;

QCoro::Task<QList<ScriptureSuggestion>> ApiClient::scriptureSuggest(QString uuid, QString q) {
    // Braced literals inside a co_await expression trip g++ 12; build them first.
    const QueryItems query{{QStringLiteral("q"), q}};
    const Json answer = co_await getJson(streamPath(uuid, QStringLiteral("/scripture/suggest")),
                                         QStringLiteral("Could not search scripture"), query);
    co_return jsonread::strictList<ScriptureSuggestion>(answer, "suggestions");
}

QCoro::Task<ScriptureState> ApiClient::scriptureShow(QString uuid) {
    const Json answer = co_await getJson(streamPath(uuid, QStringLiteral("/scripture")),
                                         QStringLiteral("Could not load scripture"));
    // A missing "scripture" object is not a failure here: the state then holds no cue, and
    // liveBoard is still read from the same answer.
    const std::optional<Json> scripture = obj(answer, "scripture");
    co_return ScriptureState{
        scripture ? std::optional(ScriptureCue::fromJson(*scripture)) : std::nullopt, liveBoard(answer)};
}

QCoro::Task<ScriptureCue> ApiClient::scriptureStore(QString uuid, QString ref) {
    const QString failure = QStringLiteral("Could not show scripture");
    const Json body{{"ref", ref.toStdString()}};
    const Json answer = co_await postJson(streamPath(uuid, QStringLiteral("/scripture")), body, failure);
    co_return required<ScriptureCue>(obj(answer, "scripture"), failure);
}

QCoro::Task<> ApiClient::scriptureClear(QString uuid) {
    co_await deleteJson(streamPath(uuid, QStringLiteral("/scripture")),
                        QStringLiteral("Could not clear scripture"));
}
