#pragma once

#include "app/console/question.h"
#include "app/console/recording/timeline.h"
#include "engine/facilities/recorder.h"

#include <QCoroTask>
#include <QDateTime>
#include <QList>
#include <QObject>

#include <functional>
#include <memory>
#include <optional>

// One recording on disk, as the list shows it.
struct RecordingItem {
    QString path;  // the audio
    QDateTime started;
    QString stream;
    QString title;
    std::chrono::milliseconds duration{0};
    qint64 bytes = 0;
    QList<TimelineEntry> timeline;  // empty when its timeline file is missing
    bool operator==(const RecordingItem&) const = default;
};

struct RecordingsDependencies {
    std::shared_ptr<engine::Recorder> recorder;
    QString musicFolder;
    // Shows a folder in the file manager.
    std::function<void(const QString& folder)> openFolder;
    // Asked before a recording is deleted; without it nothing is.
    Ask ask;
};

// The recordings view without its widgets: every stream's past recordings,
// newest first; the folder of one opened; one exported as MP3 with its
// chapters, with progress and Cancel; one deleted once the operator said yes.
class RecordingsState : public QObject {
    Q_OBJECT
public:
    struct Fields {
        bool loading = false;
        QList<RecordingItem> items;
        std::optional<int> selected;
        std::optional<double> exportProgress;  // an export runs
        std::optional<QString> status;
        bool operator==(const Fields&) const = default;
    };

    explicit RecordingsState(RecordingsDependencies dependencies, QObject* parent = nullptr);
    ~RecordingsState() override;

    const Fields& fields() const { return f_; }
    const RecordingItem* selectedItem() const;

    QCoro::Task<> refresh();
    void select(int index);
    void openFolder();
    QCoro::Task<> exportMp3();
    void cancelExport();
    QCoro::Task<> deleteSelected();

signals:
    void changed();

private:
    template <class Change>
    void update(Change&& change) {
        Fields next = f_;
        change(next);
        if (next == f_) return;
        f_ = std::move(next);
        emit changed();
    }

    RecordingsDependencies deps_;
    Fields f_;
    std::shared_ptr<engine::RecordingExport> export_;
};
