#pragma once

#include "app/models/listen_page.h"

#include <QFrame>
#include <QList>

class LiveBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QVBoxLayout;
class RowList;
class SongCard;
class SongPanelState;

// The song panel of the live board: the live slide, the song form with its
// slide preview, the song cards with their slide lists, and the status line.
class SongPanel : public QFrame {
    Q_OBJECT
public:
    explicit SongPanel(SongPanelState& state, QWidget* parent = nullptr);
    ~SongPanel() override;

    SongPanelState& state() const { return state_; }
    LiveBox* liveBox() const { return live_; }
    QFrame* form() const { return form_; }
    const QList<SongCard*>& cards() const { return cards_; }
    QLabel* statusLabel() const { return status_; }

private:
    void refresh();
    void rebuildCards();
    void copyForm();
    void fitLyricsHeight();
    void scrollFormIntoView();

    SongPanelState& state_;
    QPushButton* new_;
    QPushButton* prev_;
    QPushButton* next_;
    QPushButton* clear_;
    LiveBox* live_;
    QFrame* form_;
    QLineEdit* title_;
    QPlainTextEdit* lyrics_;
    RowList* preview_;
    QPushButton* save_;
    QPushButton* cancel_;
    QLabel* empty_;
    QVBoxLayout* cardColumn_;
    QList<SongCard*> cards_;
    QLabel* status_;
};

// One song of the list: title, slide count, its actions and its slides.
class SongCard : public QFrame {
    Q_OBJECT
public:
    SongCard(SongPanelState& state, const DisplaySongItem& song, QWidget* parent = nullptr);

    qint64 songId() const { return song_.id(); }
    RowList* slideList() const { return slides_; }
    // Draws what is live and what can be pressed now.
    void refresh();

private:
    SongPanelState& state_;
    const DisplaySongItem song_;
    QPushButton* goLive_;
    QPushButton* edit_;
    QPushButton* delete_;
    RowList* slides_;
};
