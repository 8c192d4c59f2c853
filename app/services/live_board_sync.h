#pragma once

#include <QObject>
#include <QString>

#include <optional>

enum class LiveBoardMode { Scripture, Song, Ndi };

// The service's "live_board" text as a mode; anything but the three exact
// names is none.
std::optional<LiveBoardMode> liveBoardModeFrom(const std::optional<QString>& text);

// Whether the board shows a kind other than a panel's `own`: that panel's
// item is then no longer live. Nothing shown replaces nothing.
inline bool showsOtherKind(std::optional<LiveBoardMode> mode, LiveBoardMode own) {
    return mode && *mode != own;
}

// What a panel has just put on the listen page.
struct LiveBoardItem {
    LiveBoardMode mode = LiveBoardMode::Scripture;
    QString subject;  // the reference, the song's title, the NDI source
    QString text;     // the verse, the slide's lines
    int slide = 0;    // a song's, from 1
    int slides = 0;
    bool operator==(const LiveBoardItem&) const = default;
};

// Which kind of item the listen page shows now, shared by the live board's
// panels so that a panel whose item was replaced stops calling it live.
class LiveBoardSync : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    std::optional<LiveBoardMode> mode() const { return mode_; }

    // What the service reported: tells listeners only when it differs.
    void apply(std::optional<LiveBoardMode> mode);
    // What a panel has just done: always tells listeners.
    void markScripture() { set(LiveBoardMode::Scripture); }
    void markSong() { set(LiveBoardMode::Song); }
    void markNdi() { set(LiveBoardMode::Ndi); }
    void markCleared() { set(std::nullopt); }
    // A panel has just put this on the page: also tells who follows what
    // listeners saw.
    void show(const LiveBoardItem& item);

signals:
    void changed();
    void shown(const LiveBoardItem& item);

private:
    void set(std::optional<LiveBoardMode> mode);

    std::optional<LiveBoardMode> mode_;
};
