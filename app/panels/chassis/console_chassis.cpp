/*
 * Lays out a console card of three channel strips (mic, playlist and master) under a header with a
 * mic meter and an Allow mic button. Strip and footer signals are forwarded to the chassis's own
 * members, such as micGain and selectOutput. setInputs pushes one Inputs snapshot into the strips,
 * footers and header, and setLevels stores the latest meter readings. Both end in applyLevels,
 * which passes the stored levels through the stored mute flags, so a mute change and a level
 * update each take the other into account. Footer heights are evened out after every snapshot so
 * the three strips stay aligned.
 */
#include "app/panels/chassis/console_chassis.h"
#include "app/theme.h"

#include "app/panels/chassis/strip.h"
#include "app/panels/chassis/strip_footers.h"
#include "app/panels/common/console_style.h"
#include "app/panels/meters/level_meters.h"
#include "app/panels/meters/loudness_readout.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

ConsoleChassis::ConsoleChassis(QWidget* parent)
    : QFrame(parent),
      headerMeter_(new LevelMeter(this)),
      allowMic_(new QPushButton(this)),
      micFooter_(new MicSourceFooter(this)),
      queueFooter_(new PlaylistFooter(this)),
      masterFooter_(new MasterFooter(this)),
      loudness_(new LoudnessReadout(this)) {
    setObjectName(QStringLiteral("console-chassis"));
    setAccessibleName(QStringLiteral("Console"));
    headerMeter_->setObjectName(QStringLiteral("mic-header-meter"));
    headerMeter_->setAccessibleName(QStringLiteral("Mic level"));
    allowMic_->setObjectName(QStringLiteral("allow-mic"));
    allowMic_->setProperty("filled", true);
    allowMic_->setStyleSheet(QStringLiteral("padding: 6px 14px; font-size: 13px;"));
    allowMic_->setCursor(Qt::PointingHandCursor);

    mic_ = new Strip({QStringLiteral("Mic"), true, true, false}, micFooter_, this);
    playlist_ = new Strip({QStringLiteral("Playlist"), true, true, false}, queueFooter_, this);
    master_ = new Strip({QStringLiteral("Master"), false, false, true}, masterFooter_, this);
    // The loudness readout sits beside the master strip's meter.
    master_->addBesideMeter(loudness_);

    auto* header = new QHBoxLayout();
    header->setSpacing(14);
    auto* title = StudioTheme::plainLabel(QStringLiteral("Console"), this);
    title->setFont(StudioTheme::typeface(16, QFont::Bold));
    title->setStyleSheet(QStringLiteral("color: %1;").arg(StudioTheme::text.name()));
    header->addWidget(title);
    // Stretch 1 gives the meter all the header width that the title and button leave free.
    header->addWidget(headerMeter_, 1, Qt::AlignVCenter);
    header->addWidget(allowMic_);

    auto* strips = new QHBoxLayout();
    strips->setSpacing(10);
    // Equal stretch makes the three strips share the width evenly.
    strips->addWidget(mic_, 1);
    strips->addWidget(playlist_, 1);
    strips->addWidget(master_, 1);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(16, 14, 16, 16);
    column->setSpacing(14);
    column->addLayout(header);
    column->addLayout(strips, 1);

    connect(mic_, &Strip::gainChanged, this, &ConsoleChassis::micGain);
    connect(playlist_, &Strip::gainChanged, this, &ConsoleChassis::playlistGain);
    connect(master_, &Strip::gainChanged, this, &ConsoleChassis::masterGain);
    connect(mic_, &Strip::muteClicked, this, &ConsoleChassis::micMute);
    connect(playlist_, &Strip::muteClicked, this, &ConsoleChassis::playlistMute);
    connect(mic_, &Strip::cueClicked, this, &ConsoleChassis::micCue);
    connect(playlist_, &Strip::cueClicked, this, &ConsoleChassis::playlistCue);
    connect(queueFooter_, &PlaylistFooter::toListenersClicked, this, &ConsoleChassis::playlistToListenersClicked);
    // Both the header button and the mic footer's own request lead to enableMic.
    connect(allowMic_, &QPushButton::clicked, this, &ConsoleChassis::enableMic);
    connect(micFooter_, &MicSourceFooter::selectMic, this, &ConsoleChassis::selectMic);
    connect(micFooter_, &MicSourceFooter::enableMic, this, &ConsoleChassis::enableMic);
    connect(micFooter_, &MicSourceFooter::reloadDevices, this, &ConsoleChassis::reloadDevices);
    connect(masterFooter_, &MasterFooter::monoChosen, this, &ConsoleChassis::monoChosen);
    connect(masterFooter_, &MasterFooter::selectOutput, this, &ConsoleChassis::selectOutput);
    // Applies a default Inputs so the strips, footers and Allow mic button are set up before the
    // first real snapshot.
    setInputs({});
}

void ConsoleChassis::setInputs(const Inputs& in) {
    // Kept so that applyLevels can read the mute flags when new levels arrive between snapshots.
    inputs_ = in;
    mic_->setGain(in.micGain);
    playlist_->setGain(in.playlistGain);
    master_->setGain(in.masterGain);
    mic_->setMuted(in.micMuted);
    mic_->setCued(in.micCued);
    playlist_->setMuted(in.playlistMuted);
    playlist_->setCued(in.playlistCued);
    allowMic_->setVisible(in.needsMicPermission);
    // While busy, the button reads Arming… and is disabled, so the operator cannot send a second
    // request.
    allowMic_->setText(in.busy ? QStringLiteral("Arming…") : QStringLiteral("Allow mic"));
    allowMic_->setEnabled(!in.busy);
    // Each footer receives only the fields of the snapshot it draws.
    micFooter_->setInputs({in.selectedInputId, in.inputs, in.needsMicPermission, in.busy});
    queueFooter_->setTrackCount(in.trackCount);
    queueFooter_->setToListeners(in.playlistToListeners);
    masterFooter_->setInputs({in.mono, in.outputs, in.selectedOutputId, in.micArmed});
    // The new footer contents can change their preferred heights, so alignment is redone after the
    // footers are filled.
    alignFooters();
    applyLevels();
}

void ConsoleChassis::alignFooters() {
    // The tallest footer hint wins: hints of 40, 64 and 52 set all three footers to 64.
    const int height = std::max({mic_->footerHint(), playlist_->footerHint(), master_->footerHint()});
    for (Strip* strip : {mic_, playlist_, master_}) strip->setFooterHeight(height);
}

void ConsoleChassis::setLevels(double mic, double playlist, double master) {
    micLevel_ = mic;
    playlistLevel_ = playlist;
    masterLevel_ = master;
    applyLevels();
}

void ConsoleChassis::setLoudness(std::optional<double> momentaryLufs, std::optional<double> shortTermLufs) {
    loudness_->setLoudness(momentaryLufs, shortTermLufs);
}

void ConsoleChassis::applyLevels() {
    // A muted strip shows silence, whatever the mixer measures.
    const double mic = inputs_.micMuted ? 0 : micLevel_;
    mic_->setLevel(mic);
    playlist_->setLevel(inputs_.playlistMuted ? 0 : playlistLevel_);
    // Master has no mute in Inputs, so its level always passes through unchanged.
    master_->setLevel(masterLevel_);
    // The header meter gets the same mute-aware mic value for both arguments.
    headerMeter_->setLevels(mic, mic);
}

void ConsoleChassis::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(consolestyle::faint(), 1));
    p.setBrush(consolestyle::panel);
    // The 0.5 px inset puts the 1 px pen on whole pixels, so the border is drawn sharp and stays
    // inside the widget.
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 16, 16);
}
