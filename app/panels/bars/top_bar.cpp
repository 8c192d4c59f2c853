/*
 * Builds the console's top bar once and redraws it from an Inputs snapshot. The constructor
 * creates every widget, places them in one row where a stretch pushes the on-air pill and account
 * controls to the right, and forwards the workspace cards, tour, sign-out and stream picker as
 * signals; it ends with setInputs on default values so the bar is drawn from the start. setInputs
 * compares the snapshot with the stored one, skips identical calls, rebuilds the picker only when
 * the stream list changes, and restyles the pill only when its kind changes, so per-second clock
 * updates touch just text.
 */
#include "app/panels/bars/top_bar.h"
#include "app/theme.h"

#include "app/panels/bars/studio_mode.h"
#include "app/panels/common/console_style.h"
#include "app/panels/common/dropdown.h"
#include "app/panels/common/icons.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QSignalBlocker>

namespace {

// The brand logo, 28 high; the wordmark alone when the asset is missing.
QWidget* brandLogo(const QString& assetFolder, QWidget* parent) {
    auto* label = StudioTheme::plainLabel(parent);
    label->setObjectName(QStringLiteral("brand-logo"));
    label->setAccessibleName(QStringLiteral("Veltrane"));
    QPixmap picture(assetFolder + QStringLiteral("/brand/veltrane-logo.png"));
    // A failed load leaves a null pixmap: the label then shows the wordmark as bold text instead.
    if (picture.isNull()) {
        label->setText(QStringLiteral("Veltrane"));
        label->setFont(StudioTheme::typeface(19, QFont::ExtraBold));
        return label;
    }
    // Shipped at three times its size: scaled once, smoothly, for this screen.
    const qreal ratio = parent->devicePixelRatioF();
    // Scaled to 28 times the device pixel ratio and tagged with that ratio, the logo is 28 logical
    // pixels tall and sharp: at a ratio of 2 it holds 56 physical rows.
    picture = picture.scaledToHeight(qRound(28 * ratio), Qt::SmoothTransformation);
    picture.setDevicePixelRatio(ratio);
    label->setPixmap(picture);
    return label;
}

QLabel* greyLabel(const QString& text, int size, QWidget* parent) {
    auto* label = StudioTheme::plainLabel(text, parent);
    label->setFont(StudioTheme::typeface(size));
    // The muted colour goes through a style sheet so it overrides the label's inherited palette.
    label->setStyleSheet(QStringLiteral("color: %1;").arg(StudioTheme::muted.name()));
    return label;
}

}  // namespace

TopBar::TopBar(const QString& assetFolder, QWidget* parent)
    : QWidget(parent),
      switcher_(new StudioModeSwitcher(this)),
      picker_(new Dropdown(this)),
      org_(greyLabel(QString(), 14, this)),
      pill_(new QWidget(this)),
      pillDot_(StudioTheme::plainLabel(pill_)),
      pillText_(StudioTheme::plainLabel(pill_)),
      pillClock_(StudioTheme::plainLabel(pill_)),
      tour_(new QPushButton(QStringLiteral("Studio tour"), this)),
      user_(greyLabel(QString(), 14, this)),
      signOut_(new QPushButton(QStringLiteral("Sign out"), this)) {
    setObjectName(QStringLiteral("top-bar"));
    setFixedHeight(88);

    picker_->setObjectName(QStringLiteral("stream-picker"));
    picker_->setAccessibleName(QStringLiteral("Stream"));
    picker_->setFixedWidth(200);
    // The border uses the HexArgb form because the faint colour carries alpha, which the plain
    // name would drop.
    picker_->setFieldStyle(QStringLiteral("QComboBox { background: %1; color: %2; border: 1px solid %3;"
                                          " border-radius: 10px; padding: 6px 10px; }"
                                          "QComboBox:disabled { color: %4; }")
                               .arg(StudioTheme::fieldFill.name(), StudioTheme::text.name(),
                                    consolestyle::faint().name(QColor::HexArgb), StudioTheme::muted.name()));
    org_->setObjectName(QStringLiteral("org-name"));

    pill_->setObjectName(QStringLiteral("status-pill"));
    pillText_->setObjectName(QStringLiteral("pill-text"));
    pillClock_->setObjectName(QStringLiteral("pill-clock"));
    QFont pillFont = StudioTheme::typeface(13, QFont::ExtraBold);
    pillFont.setLetterSpacing(QFont::AbsoluteSpacing, 0.8);
    pillText_->setFont(pillFont);
    // Digits of one width, so the ticking clock does not jitter (Qt 6.4 has no
    // font features: a fixed width for the widest text does the same).
    QFont clockFont = StudioTheme::typeface(13, QFont::Bold);
    pillClock_->setFont(clockFont);
    pillClock_->setMinimumWidth(
        QFontMetrics(clockFont).horizontalAdvance(QStringLiteral("0:00:00")));
    pillDot_->setFixedSize(10, 10);
    pill_->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    pill_->setFixedHeight(28);  // its corners are half of it: a pill
    auto* pillRow = new QHBoxLayout(pill_);
    pillRow->setContentsMargins(12, 0, 14, 0);
    pillRow->setSpacing(8);
    pillRow->addWidget(pillDot_);
    pillRow->addWidget(pillText_);
    pillRow->addSpacing(2);
    pillRow->addWidget(pillClock_);

    tour_->setObjectName(QStringLiteral("studio-tour-button"));
    tour_->setIcon(icons::make(icons::Name::Help, StudioTheme::accentLight));
    consolestyle::makeTextButton(*tour_);
    auto* version = greyLabel(kVersion, 11, this);
    version->setObjectName(QStringLiteral("version"));
    user_->setObjectName(QStringLiteral("user-name"));
    signOut_->setObjectName(QStringLiteral("sign-out"));
    consolestyle::makeTextButton(*signOut_);

    auto* row = new QHBoxLayout(this);
    // The 1-pixel bottom margin keeps child widgets off the divider line that paintEvent draws
    // along the bottom edge.
    row->setContentsMargins(20, 0, 20, 1);
    row->setSpacing(0);
    row->addWidget(brandLogo(assetFolder, this));
    row->addSpacing(20);
    row->addWidget(switcher_);
    row->addSpacing(16);
    row->addWidget(picker_);
    row->addWidget(org_);
    row->addSpacing(12);
    // The stretch absorbs spare width, so everything after it hugs the right margin.
    row->addStretch(1);
    row->addWidget(pill_);
    row->addSpacing(12);
    row->addWidget(tour_);
    row->addSpacing(12);
    row->addWidget(version);
    row->addSpacing(10);
    row->addWidget(user_);
    row->addSpacing(12);
    row->addWidget(signOut_);

    connect(switcher_, &StudioModeSwitcher::workspaceChosen, this, &TopBar::workspaceChosen);
    connect(tour_, &QPushButton::clicked, this, &TopBar::tourRequested);
    connect(signOut_, &QPushButton::clicked, this, &TopBar::signOut);
    // activated fires only on the operator's choice, not on setCurrentIndex from setInputs; an
    // item with no uuid emits nothing.
    connect(picker_, &QComboBox::activated, this, [this](int index) {
        const QString uuid = picker_->itemData(index).toString();
        if (!uuid.isEmpty()) emit selectStream(uuid);
    });
    // With built_ still false, this first call draws every part, including the pill.
    setInputs({});
}

void TopBar::setInputs(const Inputs& in) {
    // The defaulted equality compares every field, so only a snapshot identical in all of them is
    // skipped.
    if (built_ && in == inputs_) return;
    // Both change flags are worked out before inputs_ is overwritten, since they compare against
    // the previous snapshot.
    const bool listChanged = !built_ || in.streams != inputs_.streams;
    const bool pillChanged = !built_ || in.onAir != inputs_.onAir || in.reconnecting != inputs_.reconnecting ||
                             in.resumePending != inputs_.resumePending;
    built_ = true;
    inputs_ = in;
    switcher_->setWorkspace(in.workspace);

    // The picker appears only with two or more streams; with none or one, the organisation name
    // shows in its place, and only if it is present and non-empty.
    const bool picking = in.streams.size() >= 2;
    picker_->setVisible(picking);
    org_->setVisible(!picking && in.orgName && !in.orgName->isEmpty());
    org_->setText(in.orgName.value_or(QString()));
    {
        // The blocker keeps the clear, refill and reselection from emitting the picker's change
        // signals while the list is rebuilt.
        const QSignalBlocker quiet(picker_);
        if (listChanged) {
            picker_->clear();
            for (const auto& s : in.streams) picker_->addItem(s.title(), s.uuid());
        }
        // A selected uuid missing from the list, or none at all, gives -1: nothing shown as
        // chosen.
        picker_->setCurrentIndex(in.selectedStreamUuid ? picker_->findData(*in.selectedStreamUuid) : -1);
    }
    // The stream cannot be changed on air or while a go-live, pause or end is under way.
    picker_->setEnabled(!in.onAir && !in.broadcastBusy);

    pillClock_->setText(in.clock);
    // Off air the kind is Paused even if reconnecting is set; Reconnecting shows only on air.
    const QString kind = !in.onAir ? QStringLiteral("Paused") : in.reconnecting ? QStringLiteral("Reconnecting")
                                                                                : QStringLiteral("On air");
    // Only on air does the spoken name include the clock, for example "On air 0:12:05".
    pill_->setAccessibleName(in.onAir ? kind + QLatin1Char(' ') + in.clock : kind);
    // A long name gives way before the controls do.
    user_->setText(user_->fontMetrics().elidedText(in.userName, Qt::ElideRight, 160));
    user_->setToolTip(StudioTheme::plainToolTip(in.userName));
    // The clock ticks every second on air: restyle the pill only when it changes kind.
    if (!pillChanged) return;
    // The pill shows on air, or when paused with a resume pending; otherwise it is hidden.
    pill_->setVisible(in.onAir || in.resumePending);
    pillText_->setText(kind.toUpper());
    pillClock_->setVisible(in.onAir);
    // Red on air, amber while listeners hear nothing until the publication is back.
    const std::optional<QColor> lit =
        !in.onAir ? std::nullopt : std::optional(in.reconnecting ? consolestyle::amber : consolestyle::red);
    pillDot_->setStyleSheet(
        QStringLiteral("background: %1; border-radius: 5px;").arg(lit.value_or(StudioTheme::muted).name()));
    pillText_->setStyleSheet(QStringLiteral("color: %1;").arg(lit.value_or(StudioTheme::text).name()));
    pillClock_->setStyleSheet(QStringLiteral("color: %1;").arg(lit.value_or(consolestyle::red).name()));
    // The 14 px radius is half the pill's fixed 28 px height, which rounds its ends fully.
    pill_->setStyleSheet(
        lit ? QStringLiteral("#status-pill { background: %1; border: 1px solid %2; border-radius: 14px; }")
                  .arg(consolestyle::withAlpha(*lit, 0.14).name(QColor::HexArgb),
                       consolestyle::withAlpha(*lit, 0.7).name(QColor::HexArgb))
            : QStringLiteral("#status-pill { background: %1; border: 1px solid %2; border-radius: 14px; }")
                  .arg(StudioTheme::surface.name(), consolestyle::faint().name(QColor::HexArgb)));
}

// Fills the whole bar with the background and draws a 1-pixel faint divider along its bottom row.
void TopBar::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), StudioTheme::background);
    p.fillRect(QRect(0, height() - 1, width(), 1), consolestyle::faint());
}
