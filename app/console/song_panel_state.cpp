/*
 * Keeps the song panel's list of the stream's songs, its song form and the slide on the listen
 * page in step with the service. A cue or step first shows a local guess built from the song's
 * slides. takeSlide then awaits the service and stores the answer as confirmedCue_, and on failure
 * rolls back to that cue and reloads through refresh. refresh also runs after a save or delete,
 * and onLiveBoard drops the cue when the board turns to another kind. Each coroutine returns at
 * once after an await when its ScreenRef reports the panel gone.
 */
#include "app/console/song_panel_state.h"

#include "app/services/api_client.h"
#include "app/services/failure_text.h"
#include "app/services/live_board_sync.h"
#include "app/support/screen_ref.h"

#include <algorithm>

SongPanelState::SongPanelState(ApiClient& api, QString streamUuid, LiveBoardSync& sync,
                               QObject* parent)
    : QObject(parent), api_(api), uuid_(std::move(streamUuid)), sync_(sync) {
    connect(&sync_, &LiveBoardSync::changed, this, &SongPanelState::onLiveBoard);
}

// slideIndex counts from zero, so index 0 of a 4-slide song reads "slide 1/4".
QString SongPanelState::showingStatus(const SongCue& cue) {
    return QStringLiteral("Showing “%1” · slide %2/%3")
        .arg(cue.title())
        .arg(cue.slideIndex() + 1)
        .arg(cue.slideCount());
}

QCoro::Task<> SongPanelState::refresh() {
    ScreenRef self(this);
    try {
        SongsState answer = co_await api_.songsIndex(uuid_);
        if (self.gone()) co_return;
        const std::optional<LiveBoardMode> mode = liveBoardModeFrom(answer.liveBoard);
        songs_ = std::move(answer.songs);
        emit songsChanged();
        // A cue the service still holds is ignored while the board shows another kind;
        // confirmedCue_ follows, so a later failed step falls back to what this load found.
        liveCue_ = showsOtherKind(mode, LiveBoardMode::Song) ? std::nullopt : answer.cue;
        confirmedCue_ = liveCue_;
        // Only a "Showing" status gives way to kNothingLive; an error or "Song deleted" message
        // stays.
        if (liveCue_)
            status_ = showingStatus(*liveCue_);
        else if (status_.startsWith(QLatin1String("Showing")))
            status_ = kNothingLive;
        emit changed();
        if (mode) sync_.apply(mode);
    } catch (const ApiException& e) {
        // On failure the songs and cue stay as they were; only the status changes.
        if (self.gone()) co_return;
        setStatus(e.message());
    } catch (...) {
        if (self.gone()) co_return;
        qWarning("Loading songs failed: %s", qPrintable(failureText(std::current_exception())));
        setStatus(QStringLiteral("Could not load songs."));
    }
}

void SongPanelState::onLiveBoard() {
    // Once the board shows another kind, the song cue is no longer on the page, so both the live
    // and the confirmed cue go.
    if (!showsOtherKind(sync_.mode(), LiveBoardMode::Song)) return;
    liveCue_.reset();
    confirmedCue_.reset();
    status_ = kNothingLive;
    emit changed();
}

QList<QString> SongPanelState::slidesFor(const DisplaySongItem& song) const {
    // Stored slides come first; a song with none that is the live cue shows the live text as its
    // one slide, else nothing.
    if (!song.slides().isEmpty()) return song.slides();
    if (liveCue_ && liveCue_->id() == song.id() && !liveCue_->text().isEmpty())
        return {liveCue_->text()};
    return {};
}

std::optional<SongCue> SongPanelState::localCueFrom(const DisplaySongItem& song,
                                                    qint64 index) const {
    const QList<QString> slides = slidesFor(song);
    if (slides.isEmpty()) return std::nullopt;
    // The list is not empty here, so the range is valid: with 3 slides, index -1 becomes 0 and
    // index 5 becomes 2.
    const qint64 clamped = std::clamp<qint64>(index, 0, slides.size() - 1);
    return SongCue(song.id(), song.title(), slides.at(clamped), clamped, slides.size());
}

std::optional<DisplaySongItem> SongPanelState::songById(std::optional<qint64> id) const {
    if (!id) return std::nullopt;
    for (const DisplaySongItem& song : songs_)
        if (song.id() == *id) return song;
    return std::nullopt;
}

QCoro::Task<> SongPanelState::cueSong(DisplaySongItem song, qint64 slideIndex) {
    setBusy(true);
    // The guess is drawn at once; a song without slides gives no guess, and the old cue stays
    // until the answer.
    if (std::optional<SongCue> local = localCueFrom(song, slideIndex)) setLiveCue(std::move(local));
    QCoro::Task<SongCue> request = api_.songCue(uuid_, song.id(), slideIndex);
    co_await takeSlide(std::move(request), "cue song");
}

QCoro::Task<> SongPanelState::nudge(bool forward) {
    // The cue is copied before any await, so the guess and the request both start from the same
    // slide.
    const std::optional<SongCue> cue = liveCue_;
    // A live song missing from songs_ yields no song, so no guess is made and only the service's
    // answer moves the slide.
    const std::optional<DisplaySongItem> song = songById(cue ? cue->id() : std::nullopt);
    setBusy(true);
    if (cue && song) {
        // The guess never leaves the song: the first and last slides hold.
        if (std::optional<SongCue> local =
                localCueFrom(*song, cue->slideIndex() + (forward ? 1 : -1)))
            setLiveCue(std::move(local));
    }
    QCoro::Task<SongCue> request = forward ? api_.songNext(uuid_) : api_.songPrevious(uuid_);
    co_await takeSlide(std::move(request),
                       forward ? "advance slide" : "go to previous slide");
}

QCoro::Task<> SongPanelState::takeSlide(QCoro::Task<SongCue> request, const char* what) {
    ScreenRef self(this);
    // The failure is held so that both catch paths share one rollback after the try.
    std::optional<QString> failure;
    try {
        SongCue cue = co_await std::move(request);
        if (self.gone()) co_return;
        // confirmedCue_ is set first because the board update below reads from it, with the slide
        // number made one-based like the status.
        confirmedCue_ = cue;
        setLiveCue(std::move(cue));
        sync_.show({LiveBoardMode::Song, confirmedCue_->title(), confirmedCue_->text(),
                    int(confirmedCue_->slideIndex()) + 1, int(confirmedCue_->slideCount())});
    } catch (const ApiException& e) {
        failure = e.message();
    } catch (...) {
        qWarning("%s failed: %s", what, qPrintable(failureText(std::current_exception())));
        failure = QStringLiteral("Could not %1. Check your connection.").arg(QLatin1String(what));
    }
    // One check covers both paths: success and failure alike reach here before touching the panel.
    if (self.gone()) co_return;
    if (failure) {
        // The guess never reached the listen page: what the service last
        // confirmed stands until the reload tells what it holds now, and
        // stays when the reload fails too.
        liveCue_ = confirmedCue_;
        status_ = *failure;
        emit changed();
        // busy stays set through the reload and is cleared only after it.
        co_await refresh();
        if (self.gone()) co_return;
    }
    setBusy(false);
}

QCoro::Task<> SongPanelState::clear() {
    setBusy(true);
    ScreenRef self(this);
    try {
        co_await api_.songClear(uuid_);
        if (self.gone()) co_return;
        // Local state is cleared only after the service confirms; a failure leaves the cue as
        // shown.
        liveCue_.reset();
        confirmedCue_.reset();
        status_ = QStringLiteral("Song cleared from listen");
        emit changed();
        sync_.markCleared();
    } catch (const ApiException& e) {
        if (self.gone()) co_return;
        setStatus(e.message());
    } catch (...) {
        if (self.gone()) co_return;
        qWarning("Clearing the song failed: %s", qPrintable(failureText(std::current_exception())));
        setStatus(QStringLiteral("Could not clear song. Check your connection."));
    }
    // busy is cleared on success and failure alike, unless the panel is gone.
    setBusy(false);
}

QCoro::Task<> SongPanelState::deleteSong(DisplaySongItem song) {
    // Without an ask callback nothing is deleted.
    const Ask asking = ask;
    ScreenRef self(this);
    if (!asking) co_return;
    // Named first: g++ 12 mishandles temporaries inside an awaited expression.
    Question question{.name = QStringLiteral("song-delete"),
                      .title = QStringLiteral("Delete song?"),
                      .text = QStringLiteral("Delete “%1”?").arg(song.title()),
                      .yes = QStringLiteral("Delete")};
    const bool yes = co_await asking(std::move(question));
    if (self.gone() || !yes) co_return;
    setBusy(true);
    bool deleted = false;
    // The flag moves the status and reload out of the try, so they run only after a confirmed
    // delete.
    try {
        co_await api_.songDelete(uuid_, song.id());
        deleted = true;
    } catch (const ApiException& e) {
        if (self.gone()) co_return;
        setStatus(e.message());
    } catch (...) {
        if (self.gone()) co_return;
        qWarning("Deleting a song failed: %s", qPrintable(failureText(std::current_exception())));
        setStatus(QStringLiteral("Could not delete song. Check your connection."));
    }
    if (self.gone()) co_return;
    if (deleted) {
        // Set before the reload, which keeps a non-"Showing" status; a live cue's showing status
        // replaces it.
        setStatus(QStringLiteral("Song deleted"));
        co_await refresh();
        if (self.gone()) co_return;
    }
    setBusy(false);
}

QCoro::Task<> SongPanelState::openForm(std::optional<DisplaySongItem> song) {
    // same means the form is already open on this song, or on a new song when none is given.
    const bool same = formOpen_ && editingId_ == (song ? std::optional(song->id()) : std::nullopt);
    // Reopening the open song does nothing, but openForm() over an open new form refills it,
    // asking first when typing would be lost.
    if (saving_ || (same && song)) co_return;
    if (formChanged()) {
        const Ask asking = ask;
        // With no ask callback, unsaved typing is never discarded.
        if (!asking) co_return;
        ScreenRef self(this);
        const QString what = editingId_ ? QStringLiteral("Your changes to “%1” are not saved.")
                                              .arg(titleEntry_.trimmed())
                                        : QStringLiteral("This new song is not saved.");
        Question question{.name = QStringLiteral("song-discard"),
                          .title = QStringLiteral("Discard changes?"),
                          .text = what + QStringLiteral(" Discard them?"),
                          .yes = QStringLiteral("Discard"),
                          .no = QStringLiteral("Keep editing")};
        const bool discard = co_await asking(std::move(question));
        // saving_ is checked again because a save may have started while the question was open.
        if (self.gone() || !discard || saving_) co_return;
    }
    fillForm(song);
}

void SongPanelState::fillForm(const std::optional<DisplaySongItem>& song) {
    formOpen_ = true;
    editingId_ = song ? std::optional(song->id()) : std::nullopt;
    titleEntry_ = song ? song->title() : QString();
    // Slides are joined with a blank line, the separator the save message asks the operator to
    // use.
    bodyEntry_ = song ? QStringList(song->slides()).join(QStringLiteral("\n\n")) : QString();
    // The baseline matches the entries, so formChanged is false right after filling.
    formTitle_ = titleEntry_;
    formBody_ = bodyEntry_;
    emit formWritten();
    emit changed();
}

bool SongPanelState::formChanged() const {
    return formOpen_ && (titleEntry_ != formTitle_ || bodyEntry_ != formBody_);
}

void SongPanelState::closeForm() {
    // Closing during a save is refused; save clears saving_ before it calls this.
    if (saving_) return;
    formOpen_ = false;
    editingId_.reset();
    titleEntry_.clear();
    bodyEntry_.clear();
    formTitle_.clear();
    formBody_.clear();
    emit formWritten();
    emit changed();
}

void SongPanelState::setTitleEntry(const QString& title) {
    // Typing is dropped while saving, so the form still matches what was sent.
    if (saving_) return;
    titleEntry_ = title;
}

void SongPanelState::setBodyEntry(const QString& body) {
    // An unchanged body emits nothing, and the preview follows only while the form is open.
    if (saving_ || body == bodyEntry_) return;
    bodyEntry_ = body;
    if (formOpen_) emit bodyChanged();
}

QCoro::Task<> SongPanelState::save() {
    const QString title = titleEntry_.trimmed();
    const QString body = bodyEntry_.trimmed();
    // Both are trimmed first, so a whitespace-only title or body is rejected without a request.
    if (title.isEmpty() || body.isEmpty()) {
        setStatus(
            QStringLiteral("Enter a title and at least one slide (blank line between slides)."));
        co_return;
    }
    // Captured before the await, since closeForm resets editingId_.
    const std::optional<qint64> editing = editingId_;
    const QString done = editing ? QStringLiteral("Song updated") : QStringLiteral("Song saved");
    setBusy(true);
    saving_ = true;
    emit changed();
    ScreenRef self(this);
    bool saved = false;
    try {
        if (editing)
            co_await api_.songUpdate(uuid_, *editing, title, body);
        else
            co_await api_.songStore(uuid_, title, body);
        saved = true;
    } catch (const ApiException& e) {
        if (self.gone()) co_return;
        setStatus(e.message());
    } catch (...) {
        if (self.gone()) co_return;
        qWarning("Saving a song failed: %s", qPrintable(failureText(std::current_exception())));
        setStatus(QStringLiteral("Could not save song."));
    }
    if (self.gone()) co_return;
    // Cleared on failure too, so the form stays open with the typing and takes edits again.
    saving_ = false;
    if (saved) {
        closeForm();
        co_await refresh();
        if (self.gone()) co_return;
        // Set after the reload so "Song saved" or "Song updated" wins over a showing status that
        // refresh may write.
        setStatus(done);
    }
    setBusy(false);
    emit changed();
}

void SongPanelState::setLiveCue(std::optional<SongCue> cue) {
    liveCue_ = std::move(cue);
    // An empty cue leaves the status as it was.
    if (liveCue_) status_ = showingStatus(*liveCue_);
    emit changed();
}

void SongPanelState::setStatus(const QString& status) {
    // An unchanged status emits nothing.
    if (status == status_) return;
    status_ = status;
    emit changed();
}

void SongPanelState::setBusy(bool busy) {
    // An unchanged busy flag emits nothing.
    if (busy == busy_) return;
    busy_ = busy;
    emit changed();
}
