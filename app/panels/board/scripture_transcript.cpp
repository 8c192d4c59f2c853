/*
 * Draws a fixed-height rounded card that shows the recognizer's latest words under a caption, with
 * an input picker in its top-right corner. setHeard stores what was heard, refreshes the
 * accessible name and description from caption() and body(), and repaints. paintEvent reads the
 * same state to choose the border, the ink and the italics. setInputs rebuilds the picker only
 * when the list or the choice differs, and it blocks the picker's signals while doing so, so
 * inputChosen comes only from the operator activating an item. resizeEvent pins the picker to the
 * right edge, and paintEvent lays out the caption and body around the picker's geometry.
 */
#include "app/panels/board/scripture_transcript.h"

#include "app/panels/common/text_fit.h"
#include "app/theme.h"

#include <QComboBox>
#include <QPainter>
#include <QPainterPath>
#include <QSignalBlocker>

namespace {

// Padding between the card's edge and its contents on all four sides; resizeEvent lifts the picker
// 4 px above it.
constexpr int kInset = 12;
constexpr int kCaptionGap = 6;
constexpr int kIconSize = 16;
constexpr int kPickerWidth = 200;

QFont captionFont() {
    QFont font = StudioTheme::typeface(13, QFont::Bold);
    font.setLetterSpacing(QFont::AbsoluteSpacing, 1.0);
    return font;
}
// Upright once the words are final and italic while they may still change. paintEvent also asks
// for upright when nothing has been heard, and sizeHint always measures the upright face.
QFont bodyFont(bool final) {
    QFont font = StudioTheme::typeface(17);
    font.setItalic(!final);
    return font;
}

// Four bars of an equaliser.
void drawEqualiser(QPainter& p, const QRectF& box, const QColor& color) {
    // Each bar's height as a fraction of the box height, drawn left to right.
    const qreal heights[] = {0.45, 0.9, 0.6, 0.75};
    // The width is split into seven equal slots, with bars in slots 0, 2, 4 and 6 and gaps between
    // them, so a 16 px box gives bars about 2.3 px wide.
    const qreal bar = box.width() / 7;
    for (int i = 0; i < 4; ++i) {
        const qreal h = box.height() * heights[i];
        p.fillRect(QRectF(box.left() + i * 2 * bar, box.bottom() - h, bar, h), color);
    }
}

}  // namespace

ScriptureTranscript::ScriptureTranscript(QWidget* parent) : QFrame(parent) {
    setObjectName(QStringLiteral("scriptureTranscript"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    picker_ = new QComboBox(this);
    picker_->setObjectName(QStringLiteral("scriptureListenInput"));
    picker_->setAccessibleName(QStringLiteral("Listen to"));
    picker_->setToolTip(QStringLiteral("The microphone to listen to for scripture references"));
    picker_->setFixedWidth(kPickerWidth);
    QColor outline = StudioTheme::text;
    outline.setAlphaF(0.18);
    picker_->setStyleSheet(QStringLiteral("QComboBox { font-size: 13px; color: %1; background: %2;"
                                          " border: 1px solid %3; border-radius: 8px;"
                                          " padding: 3px 8px; }")
                               .arg(StudioTheme::text.name(), StudioTheme::surface.name(),
                                    outline.name(QColor::HexArgb)));
    // inputs_ starts as an empty optional, so the equality check in setInputs fails on this first
    // call and the picker is filled with just the SOURCE entry.
    setInputs({}, std::nullopt);
    connect(picker_, &QComboBox::activated, this, [this](int index) {
        const QVariant id = picker_->itemData(index);
        // Row 0, and any row added without data, yields an invalid QVariant, which is reported as
        // nullopt, meaning SOURCE's microphone; every other row reports its id.
        emit inputChosen(id.isValid() ? std::optional(id.toString()) : std::nullopt);
    });
}

void ScriptureTranscript::setHeard(const Heard& heard) {
    // Equal state skips the accessibility updates and the repaint, so a repeated partial result
    // costs nothing.
    if (heard == heard_) return;
    heard_ = heard;
    setAccessibleName(caption());
    setAccessibleDescription(body());
    update();
}

void ScriptureTranscript::setInputs(const QList<Input>& inputs,
                                    const std::optional<QString>& chosen) {
    if (inputs_ == inputs && chosen_ == chosen) return;
    inputs_ = inputs;
    chosen_ = chosen;
    // Keeps the picker from emitting anything while it is cleared and refilled.
    const QSignalBlocker quiet(picker_);
    picker_->clear();
    picker_->addItem(QStringLiteral("SOURCE microphone"));
    for (const Input& input : inputs) picker_->addItem(input.label, input.id);
    // Index 0 is the SOURCE entry, which is shown when no input is chosen.
    int index = 0;
    if (chosen) {
        index = picker_->findData(*chosen);
        // A chosen input that is gone still shows as chosen, under its id.
        if (index < 0) {
            picker_->addItem(*chosen, *chosen);
            index = picker_->count() - 1;
        }
    }
    picker_->setCurrentIndex(index);
}

QString ScriptureTranscript::caption() const {
    return heard_.words.isEmpty() ? QStringLiteral("Live transcript") : QStringLiteral("Hearing…");
}

QString ScriptureTranscript::body() const {
    return heard_.words.isEmpty() ? QStringLiteral("Listening…") : heard_.words;
}

QSize ScriptureTranscript::sizeHint() const {
    // The caption row is as tall as the taller of the caption text and the picker, because the
    // picker sits in that row.
    const int captionHeight =
        std::max(QFontMetrics(captionFont()).lineSpacing(), picker_->sizeHint().height());
    // The body always reserves kBodyLines lines, so the height does not change with how many words
    // are heard.
    return {320, 2 * kInset + captionHeight + kCaptionGap +
                     kBodyLines * QFontMetrics(bodyFont(true)).lineSpacing()};
}

void ScriptureTranscript::resizeEvent(QResizeEvent* event) {
    QFrame::resizeEvent(event);
    const QSize size = picker_->sizeHint();
    // Flush with the right inset, 4 px above the top inset, and at the picker's preferred height.
    picker_->setGeometry(width() - kInset - kPickerWidth, kInset - 4, kPickerWidth, size.height());
}

void ScriptureTranscript::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const bool hearing = !heard_.words.isEmpty();
    const QRectF box = QRectF(rect()).adjusted(0.7, 0.7, -0.7, -0.7);
    QPainterPath outline;
    outline.addRoundedRect(box, 12, 12);
    QColor fill = StudioTheme::fieldFill;
    fill.setAlphaF(0.6);
    p.fillPath(outline, fill);
    QColor border = hearing ? StudioTheme::accent : StudioTheme::text;
    border.setAlphaF(hearing ? 0.8 : 0.18);
    p.setPen(QPen(border, hearing ? 1.6 : 1.0));
    p.drawPath(outline);

    const QRect inner = rect().adjusted(kInset, kInset, -kInset, -kInset);
    const QFont captionInk = captionFont();
    const int captionHeight = QFontMetrics(captionInk).lineSpacing();
    // Centres the 16 px icon on the caption line: with a 20 px line spacing, the icon starts 2 px
    // below the inner top.
    const QRectF icon(inner.left(), inner.top() + (captionHeight - kIconSize) / 2.0, kIconSize,
                      kIconSize);
    drawEqualiser(p, icon, heard_.active ? StudioTheme::accentLight : StudioTheme::muted);
    p.setFont(captionInk);
    p.setPen(StudioTheme::muted);
    const int captionLeft = inner.left() + kIconSize + 8;
    // The caption's width ends 8 px short of the picker's left edge, so a long caption is cut off
    // before it reaches the picker.
    p.drawText(QRect(captionLeft, inner.top(), picker_->x() - captionLeft - 8, captionHeight),
               Qt::AlignLeft | Qt::AlignVCenter, caption());

    // There are three looks: the placeholder in muted upright type, partial words in italic text
    // colour at 72% opacity, and final words upright at full opacity.
    const QFont font = bodyFont(!hearing || heard_.final);
    p.setFont(font);
    QColor ink = StudioTheme::text;
    if (hearing && !heard_.final) ink.setAlphaF(0.72);
    if (!hearing) ink = StudioTheme::muted;
    p.setPen(ink);
    const QFontMetrics metrics(font);
    const int lineHeight = metrics.lineSpacing();
    // The body starts below whichever is lower, the caption line or the picker's bottom, plus the
    // gap.
    const int top =
        std::max(inner.top() + captionHeight, picker_->geometry().bottom()) + kCaptionGap;
    int y = top;
    QString last;
    // Lines come from fitLines, given the font, the inner width and kBodyLines. last keeps the
    // last line drawn, so the cursor can follow it.
    for (const QString& line : fitLines(body(), font, inner.width(), kBodyLines)) {
        p.drawText(QRect(inner.left(), y, inner.width(), lineHeight),
                   Qt::AlignLeft | Qt::AlignVCenter, line);
        last = line;
        y += lineHeight;
    }
    // A cursor mark while the recognizer runs and has heard nothing yet.
    if (!hearing && heard_.active) {
        // Here the body is the one-line placeholder, so the mark sits 4 px after its end and
        // covers the middle three fifths of the first line's height.
        const int x = inner.left() + metrics.horizontalAdvance(last) + 4;
        p.fillRect(QRect(x, top + lineHeight / 5, 3, lineHeight * 3 / 5), StudioTheme::accentLight);
    }
}
