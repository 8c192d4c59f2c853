/*
 * Builds the sign-in form as a centred card over a painted backdrop, and runs one login attempt at
 * a time through AuthState. The button and Enter in either field all go through one guarded lambda
 * into submit. submit sets submitting_, awaits the login, and records any failure in formError_.
 * refresh is the one place where submitting_, formError_ and the session's own error become the
 * error label and the button state. It runs at construction, on every AuthState change and around
 * each submit.
 */
#include "app/screens/login_screen.h"

#include "app/services/api_exception.h"
#include "app/services/auth_state.h"
#include "app/services/failure_text.h"
#include "app/support/screen_ref.h"
#include "app/theme.h"

#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QRadialGradient>
#include <QVBoxLayout>

namespace {

// Draws the image scaled into a size by size square with rounded corners. A missing or unreadable
// file gives a fully transparent square of the same size, so the brand row keeps its place.
QPixmap roundedIcon(const QString& path, int size, int radius) {
    QPixmap source(path);
    QPixmap out(size, size);
    out.fill(Qt::transparent);
    if (source.isNull()) return out;
    QPainter p(&out);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    QPainterPath clip;
    clip.addRoundedRect(QRectF(0, 0, size, size), radius, radius);
    p.setClipPath(clip);
    p.drawPixmap(QRect(0, 0, size, size), source);
    return out;
}

}  // namespace

LoginScreen::LoginScreen(AuthState& auth, const QString& assetFolder, QWidget* parent)
    : QWidget(parent), auth_(auth) {
    using namespace StudioTheme;
    // The card is kept in card_ so that resizeEvent can fix its width.
    auto* card = card_ = new QWidget(this);
    auto* column = new QVBoxLayout(card);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);

    auto* brand = new QHBoxLayout();
    brand->setSpacing(12);
    auto* icon = StudioTheme::plainLabel(card);
    // The large source image is scaled down to a 44 px square with 12 px corners, matching the
    // fixed label size below.
    icon->setPixmap(roundedIcon(assetFolder + QStringLiteral("/brand/veltrane-icon-1024.png"), 44, 12));
    icon->setObjectName("brandIcon");
    icon->setFixedSize(44, 44);
    brand->addWidget(icon);
    auto* names = new QVBoxLayout();
    names->setSpacing(0);
    names->addWidget(label(QStringLiteral("Veltrane"), typeface(20, QFont::Bold), text, card));
    names->addWidget(label(QStringLiteral("Studio Console"), typeface(13, QFont::DemiBold), accentLight, card));
    brand->addLayout(names);
    brand->addStretch();
    column->addLayout(brand);
    column->addSpacing(18);

    column->addWidget(label(QStringLiteral("Sign in to go live"), typeface(28, QFont::ExtraBold), text, card));
    column->addWidget(label(QStringLiteral("Creator account required. Mic publish opens straight on the console."),
                            typeface(14), muted, card));
    column->addSpacing(14);

    column->addWidget(label(QStringLiteral("Email"), typeface(13), muted, card));
    email_ = new QLineEdit(card);
    email_->setObjectName(QStringLiteral("email"));
    email_->setAccessibleName(QStringLiteral("Email"));
    email_->setInputMethodHints(Qt::ImhEmailCharactersOnly | Qt::ImhNoAutoUppercase);
    column->addWidget(email_);

    column->addWidget(label(QStringLiteral("Password"), typeface(13), muted, card));
    password_ = new QLineEdit(card);
    password_->setObjectName(QStringLiteral("password"));
    password_->setAccessibleName(QStringLiteral("Password"));
    password_->setEchoMode(QLineEdit::Password);
    password_->setInputMethodHints(Qt::ImhHiddenText | Qt::ImhSensitiveData | Qt::ImhNoPredictiveText);
    column->addWidget(password_);

    // The label starts empty; refresh hides it whenever neither the form nor the session has an
    // error to show.
    error_ = label(QString(), typeface(13), StudioTheme::error, card);
    column->addWidget(error_);
    column->addSpacing(8);

    button_ = new QPushButton(card);
    button_->setObjectName(QStringLiteral("enter-studio"));
    button_->setProperty("filled", true);
    button_->setCursor(Qt::PointingHandCursor);
    column->addWidget(button_);

    auto* outer = new QVBoxLayout(this);
    outer->addStretch();
    outer->addWidget(card, 0, Qt::AlignHCenter);
    outer->addStretch();

    // The button is disabled while a login runs, but Enter in a field still emits returnPressed;
    // this guard keeps a second login from starting.
    auto start = [this] {
        if (!submitting_) submit();
    };
    connect(button_, &QPushButton::clicked, this, start);
    connect(email_, &QLineEdit::returnPressed, this, start);
    connect(password_, &QLineEdit::returnPressed, this, start);
    // Session changes can carry their own error, so the label and the button are refreshed on each
    // one.
    connect(&auth_, &AuthState::changed, this, &LoginScreen::refresh);
    refresh();
}

void LoginScreen::refresh() {
    // A failure from this form's own attempt takes precedence over the session's error.
    std::optional<QString> shown = formError_ ? formError_ : auth_.error();
    error_->setVisible(shown.has_value());
    error_->setText(shown.value_or(QString()));
    button_->setEnabled(!submitting_);
    button_->setText(submitting_ ? QStringLiteral("Signing in…") : QStringLiteral("Enter Studio"));
}

QCoro::Task<> LoginScreen::submit() {
    submitting_ = true;
    // The previous failure is cleared, so a retry shows only what the new attempt produces.
    formError_.reset();
    refresh();
    // Taken before the await: the widget may be deleted while the login is pending, and
    // self.gone() reports that afterwards.
    ScreenRef self(this);
    AuthState& auth = auth_;
    std::optional<QString> failure;
    try {
        // The field texts are read once, when the attempt starts; edits during the await do not
        // change it.
        co_await auth.login(email_->text(), password_->text());
    } catch (const ApiException& e) {
        // An ApiException's message is shown as it stands; any other exception is turned into text
        // by failureText.
        failure = e.message();
    } catch (...) {
        failure = failureText(std::current_exception());
    }
    // After resuming, members are reached only through self, and not at all if the screen is gone.
    if (self.gone()) co_return;
    // On success formError_ stays empty, as submit cleared it at the start.
    if (failure) self->formError_ = failure;
    self->submitting_ = false;
    self->refresh();
}

void LoginScreen::resizeEvent(QResizeEvent* event) {
    // The card is at most 440 px wide and keeps 24 px free on each side. For example, a 400 px
    // wide screen gives a 352 px card.
    card_->setFixedWidth(qMin(440, width() - 48));
    QWidget::resizeEvent(event);
}

void LoginScreen::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), StudioTheme::background);
    QColor glow = StudioTheme::accent;
    // The glow is the accent colour at 16% opacity, fading to transparent at the gradient's edge.
    glow.setAlphaF(0.16);
    // The glow is centred horizontally at 30% of the height, with a radius of 60% of the larger
    // side. For example, at 1000×600 the centre is (500, 180) and the radius is 600.
    QRadialGradient g(QPointF(width() / 2.0, height() * 0.3), qMax(width(), height()) * 0.6);
    g.setColorAt(0, glow);
    g.setColorAt(1, Qt::transparent);
    p.fillRect(rect(), g);
}
