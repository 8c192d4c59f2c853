#pragma once

#include "app/console/question.h"
#include "app/models/listen_page.h"

#include <QCoroTask>
#include <QList>
#include <QObject>
#include <QString>

#include <functional>
#include <optional>

class ApiClient;
class LiveBoardSync;

// The song panel of the live board: the stream's songs, the form that writes
// and edits them, and the one slide on the listen page, guessed locally while
// the service has not answered yet.
class SongPanelState : public QObject {
    Q_OBJECT
public:
    static inline const QString kNothingLive = QStringLiteral("No song on listen");

    SongPanelState(ApiClient& api, QString streamUuid, LiveBoardSync& sync,
                   QObject* parent = nullptr);

    const QString& titleEntry() const { return titleEntry_; }
    const QString& bodyEntry() const { return bodyEntry_; }
    const QList<DisplaySongItem>& songs() const { return songs_; }
    const std::optional<SongCue>& liveCue() const { return liveCue_; }
    const QString& status() const { return status_; }
    bool busy() const { return busy_; }
    bool formOpen() const { return formOpen_; }
    std::optional<qint64> editingId() const { return editingId_; }
    // A save is on its way: the form's fields take no typing until it answers.
    bool saving() const { return saving_; }
    // The form holds typing that is not saved.
    bool formChanged() const;

    // Asked before a song is deleted or unsaved typing is dropped; without it
    // neither happens.
    Ask ask;

    QCoro::Task<> refresh();
    // What a song card shows as slides, and the cue a step to `index` would show.
    QList<QString> slidesFor(const DisplaySongItem& song) const;
    std::optional<SongCue> localCueFrom(const DisplaySongItem& song, qint64 index) const;
    std::optional<DisplaySongItem> songById(std::optional<qint64> id) const;
    // "Showing “{title}” · slide {n}/{m}".
    static QString showingStatus(const SongCue& cue);

    QCoro::Task<> cueSong(DisplaySongItem song, qint64 slideIndex = 0);
    QCoro::Task<> nudge(bool forward);
    QCoro::Task<> clear();
    QCoro::Task<> deleteSong(DisplaySongItem song);

    // Fills the form with the song, or empties it for a new one; typing not
    // yet saved is dropped only when the operator says so.
    QCoro::Task<> openForm(std::optional<DisplaySongItem> song = std::nullopt);
    void closeForm();
    // The operator's typing in the form.
    void setTitleEntry(const QString& title);
    void setBodyEntry(const QString& body);
    QCoro::Task<> save();

signals:
    // Status, busy, the live cue or the form's state changed.
    void changed();
    void songsChanged();
    // The panel wrote the form's fields itself (opened or closed it).
    void formWritten();
    // The lyrics changed: the slide preview follows.
    void bodyChanged();

private:
    void onLiveBoard();
    void setLiveCue(std::optional<SongCue> cue);
    void setStatus(const QString& status);
    void setBusy(bool busy);
    // The service's answer to a cue or step; a failure falls back to what
    // the service holds.
    QCoro::Task<> takeSlide(QCoro::Task<SongCue> request, const char* what);
    void fillForm(const std::optional<DisplaySongItem>& song);

    ApiClient& api_;
    const QString uuid_;
    LiveBoardSync& sync_;

    QString titleEntry_;
    QString bodyEntry_;
    QList<DisplaySongItem> songs_;
    std::optional<SongCue> liveCue_;
    // The cue the service last confirmed, which a failed guess falls back to.
    std::optional<SongCue> confirmedCue_;
    QString status_ = kNothingLive;
    bool busy_ = false;
    bool formOpen_ = false;
    std::optional<qint64> editingId_;
    // What the form was filled with, to tell the operator's changes.
    QString formTitle_;
    QString formBody_;
    bool saving_ = false;
};
