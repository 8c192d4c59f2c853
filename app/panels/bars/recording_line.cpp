/*
 * Builds the recording line: the REC pad, one status label, and buttons for the folder and the
 * recordings list, all driven by setInputs. The pad and buttons only emit requests; what they show
 * comes back through the next Inputs. showText picks one message by a fixed precedence, colors it,
 * elides it to the label's width and adds the folder or file path to the tooltip. It runs again on
 * each resize.
 */
#include "app/panels/bars/recording_line.h"

#include "app/console/console_text.h"
#include "app/panels/common/console_style.h"
#include "app/panels/common/icons.h"
#include "app/panels/common/pad.h"

#include <QDir>
#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>

RecordingLine::RecordingLine(QWidget* parent)
    : QWidget(parent),
      rec_(new Pad(QStringLiteral("REC"), consolestyle::red, this)),
      text_(StudioTheme::plainLabel(this)),
      folder_(new QToolButton(this)),
      list_(new QToolButton(this)) {
    setObjectName(QStringLiteral("recording-line"));
    rec_->setObjectName(QStringLiteral("rec"));
    rec_->setAccessibleName(QStringLiteral("REC — record what listeners hear"));
    rec_->setToolTip(StudioTheme::plainToolTip(QStringLiteral("Record what listeners hear (remembered for this stream)")));
    text_->setObjectName(QStringLiteral("recording-text"));
    text_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    folder_->setObjectName(QStringLiteral("recordings-folder"));
    folder_->setText(QStringLiteral("Open folder"));
    consolestyle::makeTextButton(*folder_);
    folder_->setAccessibleName(QStringLiteral("Open the recordings folder"));
    list_->setObjectName(QStringLiteral("recordings"));
    list_->setText(QStringLiteral("Recordings"));
    consolestyle::makeTextButton(*list_);
    list_->setAccessibleName(QStringLiteral("Show past recordings"));

    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    row->addWidget(rec_);
    row->addWidget(text_, 1);
    row->addWidget(folder_);
    row->addWidget(list_);

    // Asks for the opposite of the last known enabled state instead of toggling the pad; the pad
    // changes only when setInputs brings the new value.
    connect(rec_, &Pad::clicked, this, [this] { emit recChosen(!inputs_.enabled); });
    connect(folder_, &QToolButton::clicked, this, &RecordingLine::openFolder);
    connect(list_, &QToolButton::clicked, this, &RecordingLine::showRecordings);
    setInputs({});
}

QString RecordingLine::shortPlace(const QString& folder) {
    const QString home = QDir::homePath();
    // Example with home /home/u: /home/u/Rec becomes ~/Rec, while /home/u itself and /home/u2/Rec
    // stay as they are, because a slash must follow the home path.
    if (folder.startsWith(home + u'/')) return QStringLiteral("~") + folder.mid(home.size());
    return folder;
}

void RecordingLine::setInputs(const Inputs& in) {
    if (built_ && in == inputs_) return;
    built_ = true;
    inputs_ = in;
    rec_->setVisible(in.available);
    // The folder button needs a known folder as well as a recorder.
    folder_->setVisible(in.available && !in.folder.isEmpty());
    list_->setVisible(in.available);
    rec_->setOn(in.enabled);
    showText();
}

void RecordingLine::showText() {
    const Inputs& in = inputs_;
    QString text;
    QColor color = StudioTheme::muted;
    QString place = in.folder;
    // Precedence: no recorder, then a stop reason, a running recording, a space warning while REC
    // is on, REC off, and last the target folder. With REC on, nothing running and no folder, the
    // text stays empty.
    if (!in.available) {
        text = QStringLiteral("This computer cannot record.");
    } else if (in.stopped) {
        text = *in.stopped;
        color = consolestyle::red;
    } else if (in.recording) {
        text = QStringLiteral("%1 %2 — %3")
                   .arg(in.paused ? QStringLiteral("Recording paused") : QStringLiteral("Recording"),
                        consoletext::clock(in.position), in.fileName);
        color = in.paused ? StudioTheme::muted : StudioTheme::text;
        // While recording, the tooltip names the file itself rather than its folder.
        place = QDir(in.folder).filePath(in.fileName);
    } else if (in.spaceWarning && in.enabled) {
        text = *in.spaceWarning;
        color = consolestyle::amber;
    } else if (!in.enabled) {
        text = QStringLiteral("Not recording this stream.");
    } else if (!in.folder.isEmpty()) {
        text = QStringLiteral("Records to %1").arg(shortPlace(in.folder));
    }
    text_->setStyleSheet(QStringLiteral("color: %1;").arg(color.name()));
    // Elided in the middle so both the start and the file name at the end stay visible.
    text_->setText(text_->fontMetrics().elidedText(text, Qt::ElideMiddle, std::max(40, text_->width())));
    text_->setToolTip(StudioTheme::plainToolTip(place.isEmpty() ? text : text + u'\n' + place));
    text_->setAccessibleName(QStringLiteral("Recording: ") + text);
}

void RecordingLine::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    showText();
}
