/*
 * Shows a modal dialog that mirrors a VoiceTrainingState. Start, Skip, Cancel and Forget each
 * start the matching state operation through engine::runDetached, and Close rejects the dialog.
 * Every changed signal reruns refresh, which derives all visibility and text from the state's
 * phase and flags. The dialog keeps no training data of its own, so what it shows depends only on
 * the state at the last refresh.
 */
#include "app/panels/board/voice_training_dialog.h"

#include "app/console/voice_training_state.h"
#include "app/panels/common/panel_style.h"
#include "app/theme.h"
#include "engine/detached.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

using Phase = VoiceTrainingState::Phase;

VoiceTrainingDialog::VoiceTrainingDialog(VoiceTrainingState& state, QWidget* parent)
    : QDialog(parent), state_(state) {
    setObjectName(QStringLiteral("voiceTrainingDialog"));
    setWindowTitle(QStringLiteral("Train my voice"));
    setModal(true);
    setMinimumWidth(560);
    setStyleSheet(QStringLiteral("QDialog { background: %1; }").arg(StudioTheme::surface.name()));
    auto* title = StudioTheme::label(QStringLiteral("Train my voice"),
                                     StudioTheme::typeface(18, QFont::Bold), StudioTheme::text, this);
    counter_ = StudioTheme::label(QString(), StudioTheme::typeface(13, QFont::DemiBold),
                                  StudioTheme::muted, this);
    counter_->setObjectName(QStringLiteral("voiceTrainingCounter"));
    sentence_ = StudioTheme::label(QString(), StudioTheme::typeface(22, QFont::DemiBold),
                                   StudioTheme::text, this);
    sentence_->setObjectName(QStringLiteral("voiceTrainingSentence"));
    sentence_->setWordWrap(true);
    // Plain text format, so a prompt's characters are never interpreted as rich-text markup.
    sentence_->setTextFormat(Qt::PlainText);
    // Keeps a short prompt from shrinking the sentence area, so the dialog does not jump between
    // sentences.
    sentence_->setMinimumHeight(72);
    status_ = PanelStyle::statusLine(QStringLiteral("voiceTrainingStatus"), this);
    status_->setWordWrap(true);
    progress_ = PanelStyle::progressBar(QStringLiteral("voiceTrainingProgress"), this);
    // The state's progress is scaled into this 0..100 range in refresh.
    progress_->setRange(0, 100);
    progress_->setAccessibleName(QStringLiteral("Voice training progress"));

    start_ = PanelStyle::button(QStringLiteral("Start"), QStringLiteral("voiceTrainingStart"), this,
                                true);
    skip_ = PanelStyle::button(QStringLiteral("Skip sentence"), QStringLiteral("voiceTrainingSkip"),
                               this);
    cancel_ = PanelStyle::button(QStringLiteral("Cancel"), QStringLiteral("voiceTrainingCancel"),
                                 this);
    forget_ = PanelStyle::button(QStringLiteral("Forget my voice"),
                                 QStringLiteral("voiceTrainingForget"), this);
    close_ = PanelStyle::button(QStringLiteral("Close"), QStringLiteral("voiceTrainingClose"), this);

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(forget_);
    buttons->addStretch();
    buttons->addWidget(skip_);
    buttons->addWidget(cancel_);
    buttons->addWidget(start_);
    buttons->addWidget(close_);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 20, 24, 18);
    column->setSpacing(12);
    column->addWidget(title);
    column->addWidget(counter_);
    column->addWidget(sentence_);
    column->addWidget(progress_);
    column->addWidget(status_);
    column->addLayout(buttons);

    connect(start_, &QPushButton::clicked, this,
            [this] { engine::runDetached(state_.start(), "Voice training"); });
    connect(skip_, &QPushButton::clicked, this,
            [this] { engine::runDetached(state_.skip(), "Skipping a training sentence"); });
    connect(cancel_, &QPushButton::clicked, this,
            [this] { engine::runDetached(state_.cancel(), "Cancelling voice training"); });
    connect(forget_, &QPushButton::clicked, this,
            [this] { engine::runDetached(state_.forget(), "Forgetting a voice"); });
    // Close dismisses the dialog without touching the training state.
    connect(close_, &QPushButton::clicked, this, &QDialog::reject);
    connect(&state_, &VoiceTrainingState::changed, this, &VoiceTrainingDialog::refresh);
    // Draws the state as it already is, before any change signal arrives.
    refresh();
}

void VoiceTrainingDialog::refresh() {
    const Phase phase = state_.phase();
    // Reading and Checking both show the sentence. Adding Adapting gives the working phases,
    // during which Start, Close and Forget are hidden and Cancel is shown.
    const bool reading = phase == Phase::Reading || phase == Phase::Checking;
    const bool working = reading || phase == Phase::Adapting;
    counter_->setVisible(reading);
    // Set even while hidden, so the counter is already correct when it appears; promptIndex is
    // 0-based, so index 0 of 5 reads Sentence 1 of 5.
    counter_->setText(QStringLiteral("Sentence %1 of %2")
                          .arg(state_.promptIndex() + 1)
                          .arg(state_.promptCount()));
    sentence_->setVisible(reading);
    sentence_->setText(state_.prompt());
    progress_->setVisible(phase == Phase::Adapting || phase == Phase::Done);
    // Scales a fraction to a percentage, rounding halves up: 0.376 gives 38.1, shown as 38.
    progress_->setValue(int(state_.progress() * 100 + 0.5));
    status_->setText(state_.status());
    start_->setVisible(!working);
    // Reads Start only in Idle with no trained voice; in any other non-working phase, or once
    // trained, it reads Train again.
    start_->setText(phase == Phase::Idle && !state_.trained() ? QStringLiteral("Start")
                                                               : QStringLiteral("Train again"));
    // Whether Skip shows is up to the state, not the phase.
    skip_->setVisible(state_.canSkip());
    cancel_->setVisible(working);
    // Forget is offered only when a voice is trained and no training is running.
    forget_->setVisible(state_.trained() && !working);
    close_->setVisible(!working);
}
