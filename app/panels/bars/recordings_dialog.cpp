/*
 * Shows past recordings held by a RecordingsState that the dialog does not own. It has a table of
 * recordings, the chosen one's chapters, a headphone player with a position slider, and folder,
 * export, delete and close buttons. Every user action goes to the state, and the asynchronous ones
 * are handed to engine::runDetached with a description. The state's changed signal redraws the
 * whole dialog through draw(). draw() rebuilds the table and chapter list only when their contents
 * differ. It blocks widget signals while it syncs selection and position, so a redraw never feeds
 * back into the state as a new request.
 */
#include "app/panels/bars/recordings_dialog.h"

#include "app/console/console_text.h"
#include "app/console/recording/recordings_state.h"
#include "app/panels/common/console_style.h"
#include "engine/detached.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QLocale>
#include <QProgressBar>
#include <QPushButton>
#include <QSlider>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

// SI units with one decimal: in an English locale, 1,500,000 bytes reads "1.5 MB".
QString sizeText(qint64 bytes) { return QLocale().formattedDataSize(bytes, 1, QLocale::DataSizeSIFormat); }

// Every dialog button gets its object name and a pointing-hand cursor here.
QPushButton* button(const QString& text, const QString& name, QWidget* parent) {
    auto* b = new QPushButton(text, parent);
    b->setObjectName(name);
    b->setCursor(Qt::PointingHandCursor);
    return b;
}

}  // namespace

// Holds the state by reference, so the state has to outlive the dialog.
RecordingsDialog::RecordingsDialog(RecordingsState& state, QWidget* parent)
    : QDialog(parent),
      state_(state),
      list_(new QTreeWidget(this)),
      chapters_(new QListWidget(this)),
      play_(button(QStringLiteral("Play"), QStringLiteral("recordings-play"), this)),
      position_(new QSlider(Qt::Horizontal, this)),
      time_(StudioTheme::plainLabel(this)),
      folder_(button(QStringLiteral("Open folder"), QStringLiteral("recordings-open-folder"), this)),
      export_(button(QStringLiteral("Export MP3"), QStringLiteral("recordings-export"), this)),
      cancel_(button(QStringLiteral("Cancel export"), QStringLiteral("recordings-cancel-export"), this)),
      delete_(button(QStringLiteral("Delete…"), QStringLiteral("recordings-delete"), this)),
      close_(button(QStringLiteral("Close"), QStringLiteral("recordings-close"), this)),
      progress_(new QProgressBar(this)),
      status_(StudioTheme::plainLabel(this)) {
    setObjectName(QStringLiteral("recordings-dialog"));
    setWindowTitle(QStringLiteral("Recordings"));
    resize(880, 520);
    // One stylesheet colors every child: disabled buttons and slider handles turn muted, and focus
    // shows in the light accent.
    setStyleSheet(QStringLiteral("QDialog { background: %1; }"
                                 "QTreeWidget, QListWidget { background: %2; color: %3; border: 1px solid %4;"
                                 " border-radius: 8px; }"
                                 "QTreeWidget::item:selected, QListWidget::item:selected { background: %5; }"
                                 "QHeaderView::section { background: %2; color: %6; border: none; padding: 4px; }"
                                 "QPushButton { background: %2; color: %3; border: 1px solid %4; border-radius: 8px;"
                                 " padding: 6px 14px; font-weight: 600; }"
                                 "QPushButton:disabled { color: %6; }"
                                 "QPushButton:focus { border-color: %7; }"
                                 "QSlider::groove:horizontal { height: 4px; background: %4; border-radius: 2px; }"
                                 "QSlider::sub-page:horizontal { background: %8; border-radius: 2px; }"
                                 "QSlider::handle:horizontal { background: %3; width: 14px; margin: -5px 0;"
                                 " border-radius: 7px; }"
                                 "QSlider::handle:horizontal:focus { background: %7; }"
                                 "QSlider::handle:horizontal:disabled { background: %6; }")
                      .arg(StudioTheme::background.name(), StudioTheme::surface.name(), StudioTheme::text.name(),
                           consolestyle::faint().name(QColor::HexArgb),
                           consolestyle::withAlpha(StudioTheme::accent, 0.35).name(QColor::HexArgb),
                           StudioTheme::muted.name(), StudioTheme::accentLight.name(), StudioTheme::accent.name()));
    auto* heading =
        StudioTheme::label(QStringLiteral("Recordings"), StudioTheme::typeface(17, QFont::Bold), StudioTheme::text, this);

    list_->setObjectName(QStringLiteral("recordings-list"));
    list_->setAccessibleName(QStringLiteral("Recordings"));
    list_->setHeaderLabels({QStringLiteral("Date"), QStringLiteral("Stream"), QStringLiteral("Event"),
                            QStringLiteral("Length"), QStringLiteral("Size")});
    list_->setRootIsDecorated(false);
    list_->setUniformRowHeights(true);
    // The Event column takes the spare width; draw() sizes the others to their content.
    list_->header()->setSectionResizeMode(2, QHeaderView::Stretch);
    // Both lists are filtered so eventFilter can take Enter before the dialog does.
    list_->installEventFilter(this);
    chapters_->installEventFilter(this);
    chapters_->setObjectName(QStringLiteral("recordings-chapters"));
    chapters_->setAccessibleName(QStringLiteral("Chapters of the chosen recording"));
    chapters_->setFixedWidth(260);
    // Reached by Tab only, not by clicking.
    chapters_->setFocusPolicy(Qt::TabFocus);
    play_->setMinimumWidth(88);
    position_->setObjectName(QStringLiteral("recordings-position"));
    position_->setAccessibleName(QStringLiteral("Position in the recording"));
    // Moved by hand, it seeks once let go; from the keyboard at each step.
    position_->setTracking(false);
    // Steps are in milliseconds: the arrow keys move 5 s, Page Up and Page Down 30 s.
    position_->setSingleStep(5000);
    position_->setPageStep(30000);
    time_->setObjectName(QStringLiteral("recordings-time"));
    time_->setStyleSheet(QStringLiteral("color: %1;").arg(StudioTheme::muted.name()));
    auto* onlyYou = StudioTheme::label(QStringLiteral("Plays on your headphones only — listeners never hear it."),
                                       StudioTheme::typeface(12), StudioTheme::muted, this);
    // A scale of 0 to 1000 lets draw() show a fraction to a tenth of a percent: 0.425 shows as
    // 425.
    progress_->setRange(0, 1000);
    progress_->setTextVisible(false);
    progress_->setFixedHeight(6);
    progress_->setAccessibleName(QStringLiteral("Export progress"));
    status_->setStyleSheet(QStringLiteral("color: %1;").arg(StudioTheme::muted.name()));
    delete_->setStyleSheet(QStringLiteral("QPushButton { color: %1; }").arg(consolestyle::red.name()));

    auto* lists = new QHBoxLayout();
    lists->setSpacing(12);
    lists->addWidget(list_, 1);
    lists->addWidget(chapters_);
    auto* player = new QHBoxLayout();
    player->setSpacing(12);
    player->addWidget(play_);
    player->addWidget(position_, 1);
    player->addWidget(time_);
    auto* buttons = new QHBoxLayout();
    buttons->setSpacing(8);
    buttons->addWidget(folder_);
    buttons->addWidget(export_);
    buttons->addWidget(cancel_);
    buttons->addWidget(progress_, 1);
    buttons->addStretch();
    buttons->addWidget(delete_);
    buttons->addWidget(close_);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 20, 24, 20);
    column->setSpacing(12);
    column->addWidget(heading);
    column->addLayout(lists, 1);
    column->addLayout(player);
    column->addWidget(onlyYou);
    column->addLayout(buttons);
    column->addWidget(status_);

    // The lambdas capture this pointer; connections that use s as context are cut when the state
    // is destroyed.
    RecordingsState* s = &state_;
    connect(s, &RecordingsState::changed, this, &RecordingsDialog::draw);
    connect(list_, &QTreeWidget::currentItemChanged, this, [this, s](QTreeWidgetItem* item) {
        // A null current item selects nothing.
        if (item) s->select(list_->indexOfTopLevelItem(item));
    });
    connect(play_, &QPushButton::clicked, s, [s] { engine::runDetached(s->playOrPause(), "Playing a recording"); });
    // Fires on release after a drag or on each key step. draw() blocks it while it moves the
    // slider itself, so only the operator starts a seek.
    connect(position_, &QSlider::valueChanged, s, [s](int ms) {
        engine::runDetached(s->seek(std::chrono::milliseconds(ms)), "Moving through a recording");
    });
    connect(chapters_, &QListWidget::itemDoubleClicked, this, [this, s](QListWidgetItem* item) {
        // The chapter is passed by row, in the order draw() lists them.
        engine::runDetached(s->jumpToChapter(chapters_->row(item)), "Jumping to a chapter");
    });
    // Double-clicking a recording goes through playOrPause like the Play button, acting on the
    // selection its first click made.
    connect(list_, &QTreeWidget::itemDoubleClicked, s, [s] { engine::runDetached(s->playOrPause(), "Playing a recording"); });
    connect(folder_, &QPushButton::clicked, s, &RecordingsState::openFolder);
    connect(export_, &QPushButton::clicked, s, [s] { engine::runDetached(s->exportMp3(), "Exporting an MP3"); });
    connect(cancel_, &QPushButton::clicked, s, &RecordingsState::cancelExport);
    connect(delete_, &QPushButton::clicked, s, [s] { engine::runDetached(s->deleteSelected(), "Deleting a recording"); });
    connect(close_, &QPushButton::clicked, this, &QDialog::reject);
    // Draws once right away, before any changed signal arrives.
    draw();
}

bool RecordingsDialog::eventFilter(QObject* watched, QEvent* event) {
    // Enter on a recording plays it, on a chapter jumps there. Passed on, it
    // would press the dialog's default button and open a file manager.
    if ((watched == list_ || watched == chapters_) && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            if (watched == list_) engine::runDetached(state_.playOrPause(), "Playing a recording");
            else engine::runDetached(state_.jumpToChapter(chapters_->currentRow()), "Jumping to a chapter");
            // Returning true consumes the key, so it never reaches the dialog.
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void RecordingsDialog::draw() {
    const RecordingsState::Fields& f = state_.fields();
    // The rows are rebuilt only when the recordings themselves change.
    const bool rowsChanged = list_->topLevelItemCount() != f.items.size() ||
                             [&] {
                                 for (int i = 0; i < f.items.size(); ++i)
                                     if (list_->topLevelItem(i)->data(0, Qt::UserRole).toString() != f.items[i].path)
                                         return true;
                                 return false;
                             }();
    if (rowsChanged) {
        // Blocked so that clearing and refilling the table does not report item changes to the
        // state as a selection.
        const QSignalBlocker quiet(list_);
        list_->clear();
        for (const RecordingItem& item : f.items) {
            auto* row = new QTreeWidgetItem(
                list_, {QLocale().toString(item.started, QStringLiteral("yyyy-MM-dd hh:mm")), item.stream, item.title,
                        consoletext::clock(item.duration), sizeText(item.bytes)});
            row->setData(0, Qt::UserRole, item.path);
            row->setToolTip(2, StudioTheme::plainToolTip(item.path));
        }
        // Column 2 stretches, so it is the only one left out of content sizing.
        for (int column = 0; column < 5; ++column)
            if (column != 2) list_->resizeColumnToContents(column);
    }
    {
        // Blocked so that mirroring the state's selection is not sent back to select().
        const QSignalBlocker quiet(list_);
        list_->setCurrentItem(f.selected ? list_->topLevelItem(*f.selected) : nullptr);
    }
    const RecordingItem* item = state_.selectedItem();
    QStringList chapterRows;
    // Each row reads as the start time, two spaces and the title.
    for (const Chapter& chapter : state_.chapters())
        chapterRows << QStringLiteral("%1  %2").arg(consoletext::clock(chapter.start), chapter.title);
    // Redrawn only when they change: the position moves four times a second.
    QStringList shownRows;
    for (int i = 0; i < chapters_->count(); ++i) shownRows << chapters_->item(i)->text();
    // Compared by text, so an unchanged list keeps its current row and scroll position.
    if (chapterRows != shownRows) {
        chapters_->clear();
        chapters_->addItems(chapterRows);
    }
    const bool loaded = state_.selectedIsLoaded();
    const auto& playback = f.playback;
    // playback is dereferenced only when loaded is true, because && and ?: short-circuit.
    const bool playing = loaded && playback->playing;
    play_->setEnabled(item != nullptr);
    // Pause is offered only when the selected recording itself is loaded and playing.
    play_->setText(playing ? QStringLiteral("Pause") : QStringLiteral("Play"));
    play_->setAccessibleName(playing ? QStringLiteral("Pause the recording")
                                     : QStringLiteral("Play the recording on the headphones"));
    // Example: a selected but unloaded recording shows its stored length and a position of 0; with
    // nothing selected, both are 0.
    const auto duration = loaded ? playback->duration : item ? item->duration : std::chrono::milliseconds(0);
    const auto at = loaded ? playback->position : std::chrono::milliseconds(0);
    // A zero length leaves no range to seek in, so the slider is disabled.
    position_->setEnabled(item != nullptr && duration > std::chrono::milliseconds(0));
    // Skipped while the operator holds the handle, so playback updates do not pull it away from
    // them.
    if (!position_->isSliderDown()) {
        // Blocked so that setting the range and value here does not start a seek.
        const QSignalBlocker quiet(position_);
        position_->setRange(0, int(duration.count()));
        position_->setValue(int(at.count()));
    }
    time_->setText(QStringLiteral("%1 / %2").arg(consoletext::clock(at), consoletext::clock(duration)));
    const bool exporting = f.exportProgress.has_value();
    // The folder can be opened even with nothing selected.
    folder_->setEnabled(true);
    // Export and delete need a selection and no export running.
    export_->setEnabled(item && !exporting);
    delete_->setEnabled(item && !exporting);
    cancel_->setVisible(exporting);
    progress_->setVisible(exporting);
    // With no progress, the hidden bar is set to 0.
    progress_->setValue(int(f.exportProgress.value_or(0) * 1000));
    QString status = f.status.value_or(QString());
    // Loading and an empty list override any status the state holds.
    if (f.loading) status = QStringLiteral("Reading the recordings…");
    else if (f.items.isEmpty()) status = QStringLiteral("No recordings yet. Go live with REC on to make one.");
    status_->setText(status);
}
