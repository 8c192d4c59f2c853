// The console's widgets, offscreen: texts, enablement and what they report.

#include "app/panels/bars/broadcast_bar.h"
#include "app/panels/bars/studio_mode.h"
#include "app/panels/bars/top_bar.h"
#include "app/panels/chassis/console_chassis.h"
#include "app/panels/chassis/db_fader.h"
#include "app/panels/common/pad.h"
#include "app/panels/chassis/strip.h"
#include "app/panels/chassis/strip_footers.h"
#include "app/panels/library/mixer_panel.h"
#include "app/panels/meters/level_meters.h"
#include "app/panels/meters/loudness_readout.h"
#include "tests/app/panels/input_device.h"
#include "tests/support/async.h"

#include <QAccessible>
#include <QComboBox>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

// GoogleTest prints a value in a failure message through a matching PrintTo overload; this one
// writes a QString as quoted UTF-8 text, so a failed text comparison shows readable words on both
// sides.
inline void PrintTo(const QString& text, std::ostream* os) { *os << '"' << text.toStdString() << '"'; }

namespace {

// Builds a StreamSummary through the same JSON parser the app uses, giving only the uuid and the
// title and leaving every other field out.
StreamSummary stream(const std::string& uuid, const std::string& title) {
    return StreamSummary::fromJson(Json{{"uuid", uuid}, {"title", title}});
}
// The title is derived from the id, so track("a", …) is titled "Track a"; only the ready and
// playing flags change from case to case.
MixerTrack track(const std::string& id, bool ready, bool playing) {
    return MixerTrack::fromJson(Json{{"id", id}, {"title", "Track " + id}, {"ready", ready}, {"playing", playing}});
}

}  // namespace

// Each row of the table is one broadcast state. Taken together, the rows show that busy disables
// all three buttons, that pause needs on air, and that end needs on air or a pending resume.
TEST(BroadcastBarTest, LabelsAndEnablementFollowTheBroadcastState) {
    // The states without the link: a std::optional inside a table's braces
    // trips GCC 12's maybe-uninitialized warning.
    struct Case {
        const char* name;
        bool busy, onAir, resumePending, goLiveAllowed;
        QString label;
        bool main, pause, end;
    };
    // One link is shared by every case, so the link label and copy button are checked once, after
    // the loop.
    const std::optional<QString> link = QStringLiteral("http://listen/1");
    const std::vector<Case> cases = {
        {"standby", false, false, false, true, "Go live", true, false, false},
        {"not allowed", false, false, false, false, "Go live", false, false, false},
        {"going live", true, false, false, true, "Going live…", false, false, false},
        {"on air", false, true, false, true, "On air", false, true, true},
        {"on air, busy", true, true, false, true, "On air", false, false, false},
        {"paused", false, false, true, true, "Resume", true, false, true},
        {"resuming", true, false, true, true, "Resuming…", false, false, false},
    };
    BroadcastBar bar;
    bar.resize(1000, 48);
    for (const auto& c : cases) {
        // The brace order is link, busy, onAir, resumePending, goLiveAllowed, matching the fields
        // of Case.
        bar.setInputs({link, c.busy, c.onAir, c.resumePending, c.goLiveAllowed});
        EXPECT_EQ(bar.mainButton()->text(), c.label) << c.name;
        EXPECT_EQ(bar.mainButton()->isEnabled(), c.main) << c.name;
        EXPECT_EQ(bar.pauseButton()->isEnabled(), c.pause) << c.name;
        EXPECT_EQ(bar.endButton()->isEnabled(), c.end) << c.name;
    }
    EXPECT_EQ(bar.link()->text(), "http://listen/1");
    EXPECT_TRUE(bar.copyButton()->isEnabled());
    EXPECT_EQ(bar.copyButton()->toolTip(), "Copy listen link");
    EXPECT_EQ(bar.copyButton()->accessibleName(), "Copy listen link");
    // Only the link is given here, and it is empty; every later field takes the inputs struct's
    // own defaults.
    bar.setInputs({std::nullopt});
    EXPECT_EQ(bar.link()->text(), "No listen link");
    EXPECT_FALSE(bar.copyButton()->isEnabled());

    // The spy is made after the table loop, so only the click below is counted. The standby inputs
    // are set again first because the main button is enabled only in a state like standby or
    // paused.
    QSignalSpy goLive(&bar, &BroadcastBar::goLive);
    bar.setInputs({link, false, false, false, true});
    bar.mainButton()->click();
    EXPECT_EQ(goLive.size(), 1);
}

TEST(TopBarTest, StreamsPillAndUser) {
    TopBar bar(QString{});
    bar.resize(1280, 88);
    bar.show();
    // With a single stream there is nothing to pick, so the organisation name takes the picker's
    // place. With no on-air flag set, the pill stays hidden.
    bar.setInputs({"Ada", QStringLiteral("Grace Chapel"), {stream("s1", "Sunday")}, QStringLiteral("s1")});
    EXPECT_FALSE(bar.streamPicker()->isVisible());
    EXPECT_TRUE(bar.orgName()->isVisible());
    EXPECT_EQ(bar.orgName()->text(), "Grace Chapel");
    EXPECT_FALSE(bar.pill()->isVisible());

    const QList<StreamSummary> two = {stream("s1", "Sunday"), stream("s2", "Midweek")};
    // Judged by the assertions that follow, the later fields are on air, reconnecting, paused and
    // the clock text. The picker is disabled while on air, so the stream cannot change during a
    // broadcast.
    bar.setInputs({"Ada", QStringLiteral("Grace Chapel"), two, QStringLiteral("s2"), true, false, false, "01:05"});
    EXPECT_TRUE(bar.streamPicker()->isVisible());
    EXPECT_FALSE(bar.orgName()->isVisible());
    EXPECT_EQ(bar.streamPicker()->currentText(), "Midweek");
    EXPECT_FALSE(bar.streamPicker()->isEnabled());
    EXPECT_TRUE(bar.pill()->isVisible());
    EXPECT_EQ(bar.pillText()->text(), "ON AIR");
    EXPECT_TRUE(bar.pillClock()->isVisible());
    EXPECT_EQ(bar.pillClock()->text(), "01:05");

    EXPECT_EQ(bar.pill()->accessibleName(), "On air 01:05");

    // Listeners hear nothing while the publication is mended: the pill says
    // so, in words a screen reader reads too, and the clock goes on.
    bar.setInputs({"Ada", QStringLiteral("Grace Chapel"), two, QStringLiteral("s2"), true, true, false, "01:09"});
    EXPECT_EQ(bar.pillText()->text(), "RECONNECTING");
    EXPECT_EQ(bar.pill()->accessibleName(), "Reconnecting 01:09");
    EXPECT_EQ(bar.pillClock()->text(), "01:09");

    // Paused rather than on air: the pill reads PAUSED, the clock hides and the picker becomes
    // usable again.
    bar.setInputs({"Ada", QStringLiteral("Grace Chapel"), two, QStringLiteral("s2"), false, false, true, "01:05"});
    EXPECT_EQ(bar.pillText()->text(), "PAUSED");
    EXPECT_FALSE(bar.pillClock()->isVisible());
    EXPECT_TRUE(bar.streamPicker()->isEnabled());

    QSignalSpy chosen(&bar, &TopBar::selectStream);
    // Emitting activated directly stands in for a user's choice. Index 0 is "Sunday", and the bar
    // reports its uuid "s1", not its title.
    bar.streamPicker()->activated(0);
    ASSERT_EQ(chosen.size(), 1);
    EXPECT_EQ(chosen[0][0].toString(), "s1");

    EXPECT_EQ(bar.tourButton()->text(), "Studio tour");
    // These labels are found by object name, so renaming either object breaks this lookup.
    EXPECT_EQ(bar.findChild<QLabel*>("version")->text(), "v2.0.28");
    EXPECT_EQ(bar.findChild<QLabel*>("user-name")->text(), "Ada");
}

TEST(StudioModeTest, CardsNameThemselvesAndSwitch) {
    StudioModeSwitcher switcher;
    EXPECT_EQ(switcher.liveCard()->objectName(), "studio-mode-live");
    EXPECT_EQ(switcher.liveCard()->accessibleName(), "Live. Mixer & broadcast");
    EXPECT_EQ(switcher.advanceCard()->accessibleName(), "AI & Advance. Board & gallery");
    // The size is only checked after the window is exposed, because layout has not run before
    // then.
    switcher.show();  // with room to spare: full size; a narrow window may take them down to 168
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&switcher));
    EXPECT_EQ(switcher.liveCard()->size(), QSize(214, 58));
    EXPECT_EQ(switcher.liveCard()->minimumSize(), QSize(168, 58));
    EXPECT_TRUE(switcher.liveCard()->selected());
    QSignalSpy chosen(&switcher, &StudioModeSwitcher::workspaceChosen);
    // Clicking a card only reports the choice; the selection moves only when setWorkspace is
    // called, as the next lines show.
    switcher.advanceCard()->click();
    ASSERT_EQ(chosen.size(), 1);
    EXPECT_EQ(chosen[0][0].value<StudioWorkspace>(), StudioWorkspace::Advance);
    EXPECT_TRUE(switcher.liveCard()->selected()) << "the card follows the state, not the click";
    switcher.setWorkspace(StudioWorkspace::Advance);
    EXPECT_TRUE(switcher.advanceCard()->selected());
    EXPECT_FALSE(switcher.liveCard()->selected());
}

TEST(MixerPanelTest, LibraryTracksAndBusy) {
    MixerPanel panel;
    panel.resize(300, 600);
    panel.show();
    EXPECT_TRUE(panel.emptyHint()->isVisible());
    EXPECT_EQ(panel.emptyHint()->text(), "Upload audio to queue into the mix.");
    EXPECT_FALSE(panel.queuedCount()->isVisible());

    const auto asset = LibraryAsset::fromJson(Json{{"id", 4}, {"title", "Amazing Grace"}, {"url", "u"}});
    // The inputs are the library assets, the queued tracks and the busy flag. The count covers
    // every track, including one still loading.
    panel.setInputs({{asset}, {track("a", true, true), track("b", true, false), track("c", false, false)}, false});
    EXPECT_FALSE(panel.emptyHint()->isVisible());
    EXPECT_EQ(panel.queuedCount()->text(), "3 queued");
    ASSERT_EQ(panel.trackRows().size(), 3);
    // For each row: the state text, the play button's tooltip, and whether play and restart are
    // usable. A playing track offers Pause, a ready one offers Play, and a track that is not ready
    // offers Play disabled.
    const std::vector<std::tuple<QString, QString, bool>> states = {
        {"Playing", "Pause", true}, {"Ready", "Play", true}, {"Loading…", "Play", false}};
    for (int i = 0; i < 3; ++i) {
        TrackRow* row = panel.trackRows()[i];
        EXPECT_EQ(row->stateText()->text(), std::get<0>(states[i]));
        EXPECT_EQ(row->playButton()->toolTip(), std::get<1>(states[i]));
        EXPECT_EQ(row->playButton()->isEnabled(), std::get<2>(states[i]));
        EXPECT_EQ(row->restartButton()->isEnabled(), std::get<2>(states[i]));
        EXPECT_TRUE(row->removeButton()->isEnabled());
    }
    QSignalSpy pause(&panel, &MixerPanel::pause), play(&panel, &MixerPanel::play), queue(&panel, &MixerPanel::queueAsset);
    // Row 0 is playing, so its button reports pause("a"); row 1 is ready, so its button reports
    // play("b"). Each signal carries the track id.
    panel.trackRows()[0]->playButton()->click();
    panel.trackRows()[1]->playButton()->click();
    ASSERT_EQ(pause.size(), 1);
    EXPECT_EQ(pause[0][0].toString(), "a");
    ASSERT_EQ(play.size(), 1);
    EXPECT_EQ(play[0][0].toString(), "b");
    panel.queueButtons()[0]->click();
    EXPECT_EQ(queue.size(), 1);

    // Busy, with no tracks: the library's refresh, upload and queue actions lock, and the count
    // hides along with the empty track list.
    panel.setInputs({{asset}, {}, true});
    EXPECT_FALSE(panel.refreshButton()->isEnabled());
    EXPECT_FALSE(panel.uploadButton()->isEnabled());
    EXPECT_FALSE(panel.queueButtons()[0]->isEnabled());
    EXPECT_FALSE(panel.queuedCount()->isVisible());
}

TEST(ChassisTest, MutedMicShowsEmptyMetersWhateverTheMixerSays) {
    ConsoleChassis chassis;
    chassis.resize(900, 520);
    chassis.show();
    ConsoleChassis::Inputs in;
    in.micMuted = true;
    chassis.setInputs(in);
    // The levels are mic 0.9, playlist 0.5 and master 0.7, as the assertions below read them.
    // Meters move towards a target over ticks, so the test waits for master to arrive before
    // reading the others.
    chassis.setLevels(0.9, 0.5, 0.7);
    ASSERT_TRUE(testsupport::waitUntil([&] { return chassis.masterStrip()->meter()->shownLevel() == 0.7; }));
    // The mic had the same time as master to move, yet it still shows 0: muting overrides the
    // level the mixer sent.
    EXPECT_EQ(chassis.micStrip()->meter()->shownLevel(), 0);
    EXPECT_EQ(chassis.headerMeter()->litSegments(), 0);
    EXPECT_EQ(chassis.playlistStrip()->meter()->shownLevel(), 0.5);

    in.micMuted = false;
    chassis.setInputs(in);
    // Unmuting lets the mic meter climb to the 0.9 it was already given, without a new setLevels
    // call. The header meter lights its segments from that level.
    ASSERT_TRUE(testsupport::waitUntil([&] { return chassis.micStrip()->meter()->shownLevel() == 0.9; }));
    EXPECT_EQ(chassis.headerMeter()->litSegments(), 26);
    EXPECT_EQ(chassis.micStrip()->fader()->slider()->accessibleName(), "Mic fader");
    EXPECT_EQ(chassis.masterStrip()->meter()->accessibleName(), "Master level");
    // The master strip is built without a cue pad, so its accessor returns null.
    EXPECT_EQ(chassis.masterStrip()->cuePad(), nullptr);
}

// The shared tick wakes the UI thread thirty times a second: it must stop once
// every meter shows its target, however the last moves ended.
TEST(MeterTest, TheSharedTickStopsOnceEveryMeterIsStill) {
    LevelMeter meter;
    meter.resize(240, LevelMeter::kHeight);
    meter.show();
    // Each second level sits 0.1 above the first, capped at 1.0: 0.9 gives 1.0. Waiting only 20 ms
    // between calls cuts each move short, so every new target interrupts one still running.
    for (double level : {0.9, 0.2, 0.75, 0.05, 0.6, 0.62, 0.3}) {
        meter.setLevels(level, std::min(1.0, level + 0.1));
        QTest::qWait(20);
    }
    // Every move settles within half a second of its start.
    EXPECT_TRUE(testsupport::waitUntil([] { return !MeterClock::shared().running(); }, std::chrono::seconds(1)));
}

// Segments are blitted from drawings kept for each look: after moves cut
// short, more looks than are kept, and a resize, a meter still looks like
// one drawn straight at its level.
TEST(MeterTest, ASettledMeterLooksTheSameWhateverItWentThrough) {
    LevelMeter travelled;
    travelled.resize(300, LevelMeter::kHeight);
    travelled.show();
    for (int move = 0; move < 40; ++move) {
        // Odd moves go to 0.95; even moves go to 0.05 × (move mod 5), so moves 0, 2, 4, 6, 8 go to
        // 0, 0.1, 0.2, 0.05, 0.15. The waits alternate between 25 ms and 45 ms (45 ms when move is
        // a multiple of 3), so moves end at varied points.
        const double level = move % 2 ? 0.95 : 0.05 * (move % 5);
        travelled.setLevels(level, level);
        QTest::qWait(move % 3 ? 25 : 45);
    }
    ASSERT_TRUE(testsupport::waitUntil([] { return !MeterClock::shared().running(); }));
    // The resize comes after settling, so any drawings kept for the old width must give way before
    // the final 0.5 is drawn.
    travelled.resize(240, LevelMeter::kHeight);
    travelled.setLevels(0.5, 0.5);
    LevelMeter fresh;
    fresh.resize(240, LevelMeter::kHeight);
    fresh.show();
    fresh.setLevels(0.5, 0.5);
    ASSERT_TRUE(testsupport::waitUntil([] { return !MeterClock::shared().running(); }));  // both moves settle
    // A pixel-for-pixel match with a meter that never moved.
    EXPECT_EQ(travelled.grab().toImage(), fresh.grab().toImage());
}

TEST(ChassisTest, FadersShowTheStateWithoutEchoAndReportTheOperator) {
    ConsoleChassis chassis;
    QSignalSpy gains(&chassis, &ConsoleChassis::playlistGain);
    ConsoleChassis::Inputs in;
    // A gain of 0.1 is −20 dB. Setting it through inputs must move the slider without emitting
    // playlistGain.
    in.playlistGain = 0.1;
    chassis.setInputs(in);
    EXPECT_EQ(gains.size(), 0) << "state copied into a fader never echoes";
    FaderSlider* slider = chassis.playlistStrip()->fader()->slider();
    EXPECT_EQ(slider->value(), 606);  // −20 dB
    // triggerAction moves the slider the way a keyboard or wheel step does, so this counts as the
    // operator moving the fader and it is reported.
    slider->triggerAction(QAbstractSlider::SliderToMinimum);
    ASSERT_EQ(gains.size(), 1);
    // The bottom of the fader reports exactly 0.0, which is silence, not a small gain.
    EXPECT_EQ(gains[0][0].toDouble(), 0.0);
    slider->triggerAction(QAbstractSlider::SliderToMaximum);
    // The top of the fader reports a gain near 1.995; 20·log10(1.995) ≈ 6, so the fader reaches
    // about +6 dB.
    EXPECT_NEAR(gains.last()[0].toDouble(), 1.995, 1e-3);
}

TEST(ChassisTest, PadsAllowMicAndFooters) {
    ConsoleChassis chassis;
    chassis.show();
    ConsoleChassis::Inputs in;
    in.playlistCued = true;
    in.needsMicPermission = true;
    in.trackCount = 1;
    chassis.setInputs(in);
    // The pad reports both its own lit state and the checked state of the button underneath, and
    // the two agree.
    EXPECT_TRUE(chassis.playlistStrip()->cuePad()->isOn());
    EXPECT_TRUE(chassis.playlistStrip()->cuePad()->isChecked());
    // micMuted is left at its default, and the mute pad is unlit.
    EXPECT_FALSE(chassis.micStrip()->mutePad()->isOn());
    EXPECT_TRUE(chassis.allowMicButton()->isVisible());
    EXPECT_EQ(chassis.allowMicButton()->text(), "Allow mic");
    EXPECT_EQ(chassis.queueFooter()->text()->text(), "1 track");

    QSignalSpy cue(&chassis, &ConsoleChassis::playlistCue);
    chassis.playlistStrip()->cuePad()->click();
    EXPECT_EQ(cue.size(), 1);
    // The click only emits playlistCue; the pad stays lit until new inputs say otherwise.
    EXPECT_TRUE(chassis.playlistStrip()->cuePad()->isOn()) << "a click only reports";

    in.busy = true;
    in.trackCount = 2;
    chassis.setInputs(in);
    // While busy, the button says it is arming and refuses a second press.
    EXPECT_EQ(chassis.allowMicButton()->text(), "Arming…");
    EXPECT_FALSE(chassis.allowMicButton()->isEnabled());
    EXPECT_EQ(chassis.queueFooter()->text()->text(), "2 tracks");
    in.trackCount = 0;
    in.needsMicPermission = false;
    chassis.setInputs(in);
    // The footer text goes from "1 track" for one, to "2 tracks" for two, to "Empty" for zero.
    EXPECT_EQ(chassis.queueFooter()->text()->text(), "Empty");
    EXPECT_FALSE(chassis.allowMicButton()->isVisible());
}

TEST(ChassisTest, SendToListenersPadShowsTheStreamsChoiceAndReportsAClick) {
    ConsoleChassis chassis;
    chassis.show();
    // The pad lives in the queue footer, but its click is reported by the chassis.
    Pad* pad = chassis.queueFooter()->toListenersPad();
    EXPECT_EQ(pad->text(), "SEND TO LISTENERS");
    EXPECT_EQ(pad->accessibleName(), "Send the playlist to listeners");
    EXPECT_TRUE(pad->isVisible());
    EXPECT_FALSE(pad->isOn()) << "the playlist stays in the studio by default";

    QSignalSpy clicks(&chassis, &ConsoleChassis::playlistToListenersClicked);
    pad->click();
    EXPECT_EQ(clicks.size(), 1);
    EXPECT_FALSE(pad->isOn()) << "a click only reports";
    ConsoleChassis::Inputs in;
    in.playlistToListeners = true;
    // Only the inputs light the pad, and they check it as well.
    chassis.setInputs(in);
    EXPECT_TRUE(pad->isOn());
    EXPECT_TRUE(pad->isChecked());
}

TEST(ChassisTest, LoudnessReadoutSitsBesideTheMasterMeter) {
    ConsoleChassis chassis;
    chassis.resize(900, 520);
    chassis.show();
    LoudnessReadout* readout = chassis.loudness();
    EXPECT_TRUE(chassis.masterStrip()->isAncestorOf(readout));
    EXPECT_TRUE(readout->isVisible());
    // With no figures yet, both readouts show a dash.
    EXPECT_EQ(readout->momentaryText(), "—");
    EXPECT_EQ(readout->shortTermText(), "—");
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&chassis));
    // The first figures are drawn with the meters' next frame.
    ASSERT_TRUE(testsupport::waitUntil([] { return !MeterClock::shared().running(); }));
    const QImage quiet = readout->grab().toImage();

    chassis.setLoudness(-18.04, -23.0);
    // −18.04 rounds to one decimal and is written with the minus sign character "−", not a hyphen.
    EXPECT_EQ(readout->momentaryText(), "−18.0");
    EXPECT_EQ(readout->shortTermText(), "−23.0");
    EXPECT_EQ(QAccessible::queryAccessibleInterface(readout)->text(QAccessible::Name),
              "Momentary loudness −18.0, short-term loudness −23.0");
    // The texts change at once, but the pixels change only on a later frame, hence the wait.
    EXPECT_TRUE(testsupport::waitUntil([&] { return readout->grab().toImage() != quiet; }))
        << "the new figures reach the screen";
    // Clearing both figures returns the readout to the exact baseline image.
    chassis.setLoudness(std::nullopt, std::nullopt);
    EXPECT_TRUE(testsupport::waitUntil([&] { return readout->grab().toImage() == quiet; }));
    const QRect meter = chassis.masterStrip()->meter()->geometry();
    const QRect shown = readout->geometry();
    // Both rectangles come from geometry(), so each is in its parent's coordinates.
    EXPECT_GE(shown.left(), meter.right()) << "to the right of the meter";
    EXPECT_LT(shown.top(), meter.bottom());
}

// Different footers (one drop-down, a pad and a drop-down, two pads and a
// drop-down) must not make faders of different lengths.
TEST(ChassisTest, FadersLineUpAcrossStripsWhateverTheirFooters) {
    ConsoleChassis chassis;
    chassis.resize(900, 560);
    chassis.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&chassis));
    // Each fader's origin is mapped into chassis coordinates, so faders with different parent
    // strips can be compared.
    const auto span = [&](Strip* strip) {
        const QWidget* fader = strip->fader();
        return QRect(fader->mapTo(&chassis, QPoint(0, 0)), fader->size());
    };
    const QRect mic = span(chassis.micStrip());
    // The height floor keeps the check from passing when every fader has collapsed to the same
    // tiny length.
    EXPECT_GT(mic.height(), 200);
    for (Strip* strip : {chassis.playlistStrip(), chassis.masterStrip()}) {
        EXPECT_EQ(span(strip).top(), mic.top()) << strip->objectName().toStdString();
        EXPECT_EQ(span(strip).height(), mic.height()) << strip->objectName().toStdString();
    }
}

TEST(LoudnessReadoutTest, Figures) {
    // Figures keep one decimal, rounding half away: −23.06 becomes "−23.1". −0.04 rounds to "0.0"
    // with no sign. Positive values carry no plus sign. −70.5, −∞ and NaN all show the dash that
    // stands for no figure, while −69.9 is still written.
    const std::vector<std::pair<std::optional<double>, QString>> cases = {
        {std::nullopt, "—"},   {-23.0, "−23.0"}, {-23.06, "−23.1"},  {-0.04, "0.0"},
        {1.5, "1.5"},          {-69.9, "−69.9"}, {-70.5, "—"},       {-std::numeric_limits<double>::infinity(), "—"},
        {std::nan(""), "—"},
    };
    for (const auto& [lufs, text] : cases) EXPECT_EQ(LoudnessReadout::figure(lufs), text);
}

TEST(ChassisTest, HeadphonesWaitForAnArmedMic) {
    MasterFooter footer;
    const QList<AudioInputDevice> outputs = {inputDevice("spk", "Speakers"), inputDevice("hp", "Headphones")};
    // The list stays disabled and asks for an armed mic while the fourth field is false, even
    // though it has devices and a match for "hp".
    footer.setInputs({false, outputs, QStringLiteral("hp"), false});
    EXPECT_FALSE(footer.outputs()->isEnabled());
    EXPECT_EQ(footer.outputs()->placeholderText(), "Arm mic first");
    // The fourth field is true now, but there are no outputs, so the list remains disabled.
    footer.setInputs({false, {}, std::nullopt, true});
    EXPECT_FALSE(footer.outputs()->isEnabled());
    // The list is enabled, but "gone" matches no device id, so nothing is selected. The first
    // field is true here, and the mono pad is lit.
    footer.setInputs({true, outputs, QStringLiteral("gone"), true});
    EXPECT_TRUE(footer.outputs()->isEnabled());
    EXPECT_EQ(footer.outputs()->placeholderText(), "Output");
    EXPECT_EQ(footer.outputs()->currentIndex(), -1) << "an unknown output selects nothing";
    EXPECT_TRUE(footer.monoPad()->isOn());
    EXPECT_FALSE(footer.stereoPad()->isOn());
    footer.setInputs({false, outputs, QStringLiteral("hp"), true});
    EXPECT_EQ(footer.outputs()->currentText(), "Headphones");

    QSignalSpy output(&footer, &MasterFooter::selectOutput), mono(&footer, &MasterFooter::monoChosen);
    // Choosing row 0 reports its id, "spk", not its label.
    footer.outputs()->activated(0);
    ASSERT_EQ(output.size(), 1);
    EXPECT_EQ(output[0][0].toString(), "spk");
    // Stereo is reported as monoChosen(false), not as a separate signal.
    footer.stereoPad()->click();
    ASSERT_EQ(mono.size(), 1);
    EXPECT_FALSE(mono[0][0].toBool());
}

TEST(ChassisTest, SourceMenuReportsItsChoices) {
    MicSourceFooter footer;
    // The selected id is "usb" and the device list holds one microphone; the button shows the
    // selected device's name.
    footer.setInputs({QStringLiteral("usb"), {inputDevice("usb", "USB Microphone")}, true, false});
    EXPECT_EQ(footer.button()->text(), "USB Microphone");
    EXPECT_EQ(footer.button()->toolTip(), "Microphone");
    QSignalSpy select(&footer, &MicSourceFooter::selectMic), reload(&footer, &MicSourceFooter::reloadDevices),
        arm(&footer, &MicSourceFooter::enableMic);
    // Triggers every usable entry in menu order, skipping separators and disabled entries, so the
    // counts below cover the whole menu.
    for (QAction* action : footer.menu()->actions()) {
        if (action->isSeparator() || !action->isEnabled()) continue;
        action->trigger();
    }
    // Quick start and All devices list the USB microphone; then No Input.
    EXPECT_EQ(select.size(), 3);
    EXPECT_EQ(select.last()[0].toString(), "none");
    EXPECT_EQ(reload.size(), 1);
    EXPECT_EQ(arm.size(), 1);
}

// The SOURCE button opens its menu below itself, where "Allow microphone" is
// written in teal and the other entries are not.
TEST(ChassisTest, TheSourceMenuOpensBelowItsButtonWithAllowMicrophoneInTeal) {
    MicSourceFooter footer;
    footer.setInputs({QStringLiteral("none"), {inputDevice("usb", "USB Microphone")}, true, false});
    footer.move(40, 40);
    footer.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&footer));
    QMenu* menu = footer.menu();
    footer.button()->click();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(menu));
    // The menu's top-left corner must be the button's bottom-left corner in screen coordinates.
    EXPECT_EQ(menu->pos(), footer.button()->mapToGlobal(QPoint(0, footer.button()->height())));
    const QImage shot = menu->grab().toImage();
    // Finds the entry with the given text, then counts the teal pixels inside its row of the
    // grabbed menu image.
    const auto tealPixels = [&](const QString& text) {
        for (QAction* action : menu->actions()) {
            if (action->text() != text) continue;
            const QRect row = menu->actionGeometry(action);
            int count = 0;
            for (int y = row.top(); y <= row.bottom(); ++y)
                for (int x = row.left(); x <= row.right(); ++x) {
                    const QColor c = shot.pixelColor(x, y);
                    // Anti-aliased glyphs lean towards the background: a greenish cyan is enough.
                    const bool teal =
                        c.green() > 120 && c.green() > c.red() + 60 && c.blue() > c.red() + 40;
                    count += teal;
                }
            return count;
        }
        // A missing entry fails the test, but 0 is still returned so the caller's own check can
        // run.
        ADD_FAILURE() << "no entry " << text.toStdString();
        return 0;
    };
    EXPECT_GT(tealPixels(QStringLiteral("Allow microphone")), 20);
    EXPECT_EQ(tealPixels(QStringLiteral("Reload devices")), 0);
    menu->close();
}
