/*
 * Builds the three strip footers. SourceFooter sets a small caption above any control.
 * MicSourceFooter shows the selected source on a button and pops up an AccentMenu built from
 * sourcemenu::entries. Each chosen action's data becomes reloadDevices, enableMic or selectMic.
 * PlaylistFooter holds the send-to-listeners pad and the queue count. MasterFooter holds the MONO
 * and STEREO pads and the headphones dropdown. Both setInputs methods return early on an unchanged
 * snapshot, and MasterFooter refills its list only when the outputs change.
 */
#include "app/panels/chassis/strip_footers.h"
#include "app/theme.h"

#include "app/console/console_text.h"
#include "app/panels/common/pad.h"
#include "app/panels/common/accent_menu.h"
#include "app/panels/common/console_style.h"
#include "app/panels/common/dropdown.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QSignalBlocker>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// The border is written as HexArgb so translucent colours keep their alpha in the style sheet.
QString framed(const QColor& border) {
    return QStringLiteral("background: %1; color: %2; border: 1px solid %3; border-radius: 8px; padding: 6px 10px;")
        .arg(consolestyle::meterBack.name(), StudioTheme::text.name(), border.name(QColor::HexArgb));
}

}  // namespace

SourceFooter::SourceFooter(const QString& caption, QWidget* control, QWidget* parent) : QWidget(parent) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    auto* title = StudioTheme::plainLabel(caption, this);
    QFont f = StudioTheme::typeface(10, QFont::Bold);
    f.setLetterSpacing(QFont::AbsoluteSpacing, 0.8);
    title->setFont(f);
    title->setStyleSheet(QStringLiteral("color: %1;").arg(StudioTheme::muted.name()));
    column->addWidget(title);
    column->addWidget(control);
    // The caption doubles as the control's accessible description.
    control->setAccessibleDescription(caption);
}

MicSourceFooter::MicSourceFooter(QWidget* parent)
    : QWidget(parent), button_(new QPushButton(this)), menu_(new AccentMenu(button_)) {
    button_->setObjectName(QStringLiteral("source-button"));
    button_->setToolTip(QStringLiteral("Microphone"));
    button_->setAccessibleName(QStringLiteral("Microphone"));
    // Opened by hand rather than by setMenu, which would lose the text's padding.
    connect(button_, &QPushButton::clicked, menu_,
            [this] { menu_->popup(button_->mapToGlobal(QPoint(0, button_->height()))); });
    button_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    button_->setCursor(Qt::PointingHandCursor);
    menu_->setObjectName(QStringLiteral("source-menu"));
    // Text colours go through the palette: a style sheet colour would also
    // paint over the accent entry's teal.
    QPalette palette = menu_->palette();
    for (const auto role : {QPalette::Text, QPalette::ButtonText, QPalette::WindowText,
                            QPalette::HighlightedText})
        palette.setColor(role, StudioTheme::text);
    // Headings are disabled actions, so these muted colours are what they show in.
    for (const auto role : {QPalette::Text, QPalette::ButtonText, QPalette::WindowText})
        palette.setColor(QPalette::Disabled, role, StudioTheme::muted);
    menu_->setPalette(palette);
    menu_->setStyleSheet(QStringLiteral("QMenu { background: %1; border: 1px solid %2; }"
                                        "QMenu::item:selected { background: %3; }")
                             .arg(StudioTheme::surface.name(),
                                  consolestyle::faint().name(QColor::HexArgb),
                                  consolestyle::withAlpha(StudioTheme::accent, 0.3)
                                      .name(QColor::HexArgb)));
    // Headings carry no data and are ignored here. "No Input" carries kNone ("none"), which is not
    // empty, so choosing it emits selectMic with that id.
    connect(menu_, &QMenu::triggered, this, [this](QAction* action) {
        const QString value = action->data().toString();
        if (value == sourcemenu::kReload)
            emit reloadDevices();
        else if (value == sourcemenu::kArm)
            emit enableMic();
        else if (!value.isEmpty())
            emit selectMic(value);
    });
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new SourceFooter(QStringLiteral("SOURCE"), button_, this));
    // The first call is never skipped, because entries_ is still empty; it builds the button text,
    // style and menu.
    setInputs({});
    rebuildMenu();
}

void MicSourceFooter::setInputs(const Inputs& inputs) {
    // Equal inputs skip the call only after entries_ has been built once.
    if (inputs == inputs_ && !entries_.isEmpty()) return;
    inputs_ = inputs;
    const QString text = sourcemenu::buttonText(inputs.selectedId, inputs.inputs);
    // Long device labels are cut with an ellipsis at 180 px.
    button_->setText(button_->fontMetrics().elidedText(text, Qt::ElideRight, 180));
    button_->setStyleSheet(QStringLiteral("QPushButton { %1 text-align: left; }")
                               .arg(framed(sourcemenu::hasSelection(inputs.selectedId) ? StudioTheme::accent
                                                                                       : consolestyle::faint())));
    const auto next = sourcemenu::entries(inputs.inputs, inputs.selectedId, inputs.needsMicPermission, inputs.busy);
    // An open menu is rebuilt only when what it lists changed.
    if (next == entries_) return;
    entries_ = next;
    rebuildMenu();
}

void MicSourceFooter::rebuildMenu() {
    // clear() removes and deletes the menu's own actions, so earlier QAction pointers are invalid
    // after a rebuild.
    menu_->clear();
    for (const auto& entry : entries_) {
        switch (entry.kind) {
            case sourcemenu::Entry::Kind::Divider: menu_->addSeparator(); break;
            // Headings are disabled actions with no data, so triggering them would emit nothing.
            case sourcemenu::Entry::Kind::Heading: menu_->addAction(entry.text)->setEnabled(false); break;
            case sourcemenu::Entry::Kind::Item: {
                QAction* action = menu_->addAction(entry.text);
                action->setData(entry.value);
                // Only the checked item is made checkable, so unchecked items show no check mark
                // slot.
                action->setCheckable(entry.checked);
                action->setChecked(entry.checked);
                if (entry.accent) {
                    AccentMenu::setAccent(action, consolestyle::teal);
                    // The accent item is greyed out while it reads "Arming…", that is, while busy.
                    // The match depends on the exact text sourcemenu uses.
                    action->setEnabled(entry.text != QLatin1String("Arming…"));
                }
                break;
            }
        }
    }
}

PlaylistFooter::PlaylistFooter(QWidget* parent)
    : QWidget(parent),
      toListeners_(new Pad(QStringLiteral("SEND TO LISTENERS"), consolestyle::amber, this)),
      text_(StudioTheme::plainLabel(this)) {
    toListeners_->setObjectName(QStringLiteral("playlist-to-listeners"));
    toListeners_->setAccessibleName(QStringLiteral("Send the playlist to listeners"));
    toListeners_->setToolTip(QStringLiteral(
        "Send the playlist to listeners. Off: it plays in the studio only. On: listeners hear it through "
        "its fader, M and Master. Remembered for this stream."));
    text_->setObjectName(QStringLiteral("queue-count"));
    text_->setStyleSheet(framed(consolestyle::faint()));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    layout->addWidget(toListeners_);
    layout->addWidget(new SourceFooter(QStringLiteral("QUEUE"), text_, this));
    connect(toListeners_, &Pad::clicked, this, &PlaylistFooter::toListenersClicked);
    // Starts with "Empty" until a count arrives.
    setTrackCount(0);
}

void PlaylistFooter::setToListeners(bool on) { toListeners_->setOn(on); }

void PlaylistFooter::setTrackCount(qsizetype count) {
    // Zero shows "Empty"; any other count shows the number, "track", and consoletext::pluralS's
    // suffix for that count.
    text_->setText(count == 0 ? QStringLiteral("Empty")
                              : QStringLiteral("%1 track%2").arg(count).arg(consoletext::pluralS(count)));
    // The accessible name follows the text, for example "Queue: Empty".
    text_->setAccessibleName(QStringLiteral("Queue: ") + text_->text());
}

MasterFooter::MasterFooter(QWidget* parent)
    : QWidget(parent),
      mono_(new Pad(QStringLiteral("MONO"), consolestyle::teal, this)),
      stereo_(new Pad(QStringLiteral("STEREO"), consolestyle::teal, this)),
      outputs_(new Dropdown(this)) {
    outputs_->setObjectName(QStringLiteral("headphones"));
    outputs_->setAccessibleName(QStringLiteral("Headphones output"));
    outputs_->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    outputs_->setMinimumContentsLength(8);
    auto* pads = new QHBoxLayout();
    pads->setSpacing(6);
    pads->addWidget(mono_, 1);
    pads->addWidget(stereo_, 1);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    column->addLayout(pads);
    column->addWidget(new SourceFooter(QStringLiteral("HEADPHONES"), outputs_, this));
    // Each pad reports a fixed choice, not a toggle; the lit pad follows inputs.mono in setInputs.
    connect(mono_, &Pad::clicked, this, [this] { emit monoChosen(true); });
    connect(stereo_, &Pad::clicked, this, [this] { emit monoChosen(false); });
    // activated fires only on the operator's choice. Items without an id are ignored.
    connect(outputs_, &QComboBox::activated, this, [this](int index) {
        const QString id = outputs_->itemData(index).toString();
        if (!id.isEmpty()) emit selectOutput(id);
    });
    // built_ is still false, so this first call fills the dropdown even though the inputs are the
    // defaults.
    setInputs({});
}

void MasterFooter::setInputs(const Inputs& inputs) {
    // built_ lets the first call through even when inputs equal the default-constructed inputs_.
    if (built_ && inputs == inputs_) return;
    // Computed before inputs_ is overwritten, so the comparison uses the previous outputs list.
    const bool listChanged = !built_ || inputs.outputs != inputs_.outputs;
    built_ = true;
    inputs_ = inputs;
    mono_->setOn(inputs.mono);
    stereo_->setOn(!inputs.mono);
    // Blocks the signals fired by clear, addItem and setCurrentIndex, so a refill is never
    // reported as a choice.
    const QSignalBlocker quiet(outputs_);
    if (listChanged) {
        outputs_->clear();
        for (const auto& output : inputs.outputs) outputs_->addItem(output.label(), output.deviceId());
    }
    // -1 when nothing is selected or the id is not listed, which leaves the placeholder text
    // showing.
    const int index = inputs.selectedOutputId ? outputs_->findData(*inputs.selectedOutputId) : -1;
    outputs_->setCurrentIndex(index);
    outputs_->setPlaceholderText(inputs.micArmed ? QStringLiteral("Output") : QStringLiteral("Arm mic first"));
    // Disabled until the mic is armed and at least one output is listed.
    outputs_->setEnabled(inputs.micArmed && !inputs.outputs.isEmpty());
    // The border turns to the accent colour only when the selected output was found.
    outputs_->setFieldStyle(QStringLiteral("QComboBox { %1 } QComboBox:disabled { color: %2; }")
                                .arg(framed(index >= 0 ? StudioTheme::accent : consolestyle::faint()),
                                     StudioTheme::muted.name()));
}
