/*
 * Builds one studio under test. It starts the service process and a probe signed in as the same
 * demo account. It sets environment variables for a sine-wave microphone, a silent sink,
 * loopback-only ICE, the service addresses and a temporary music folder. It clears remembered
 * settings and the stored token, then opens the host window and waits until it is exposed. The
 * helpers poll with waitUntil for visible widgets, found by object name, accessible name or text,
 * and drive them with QTest mouse and key events. They return AssertionResult values that carry
 * the reason for a failure.
 */
#include "tests/e2e/studio_session.h"

#include "host/host_window.h"
#include "plugins/secure_storage_keychain/keychain_secure_storage.h"
#include "tests/support/async.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QSettings>
#include <QTest>

namespace e2e {

namespace {

const QMap<QString, QString> kMediaStandIns = {
    {"VELTRANE_MIC_PIPELINE", "audiotestsrc is-live=true wave=sine freq=440 volume=0.3"},
    {"VELTRANE_AUDIO_SINK", "fakesink sync=true"},
    {"VELTRANE_ICE_LOCAL_ADDRESSES", "127.0.0.1"},
    // Nothing answers there: gathering ends at its limit without the internet.
    {"VELTRANE_STUN_HOST", "127.0.0.1"},
};

void setEnvironment(const QString& name, const QString& value) {
    // An empty value unsets the variable instead of setting it empty, so Options can remove a
    // default by mapping it to "".
    if (value.isEmpty())
        qunsetenv(name.toLatin1().constData());
    else
        qputenv(name.toLatin1().constData(), value.toUtf8());
}

QString widgetText(const QWidget* widget) {
    if (auto* button = qobject_cast<const QAbstractButton*>(widget)) return button->text();
    if (auto* label = qobject_cast<const QLabel*>(widget)) return label->text();
    return {};
}

// Nothing of an earlier session: no remembered token, stream or device.
void forgetEarlierSessions() {
    // Clears the user-scope settings store as a whole, not single keys.
    QSettings(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("VeltraneStudio"),
              QStringLiteral("VeltraneStudio"))
        .clear();
    KeychainSecureStorage keyring;
    try {
        testsupport::await(keyring.remove(QStringLiteral("veltrane_studio_token")));
    } catch (...) {
        // No entry, or no keyring: the studio will say so itself.
    }
}

}  // namespace

StudioSession::StudioSession() : StudioSession(Options{}) {}

StudioSession::StudioSession(Options options) : service_(std::make_unique<testsupport::DevServiceProcess>()) {
    probe_ = std::make_unique<ServiceProbe>(service_->port(), testsupport::DevServiceProcess::kDemoEmail.toStdString(),
                                            testsupport::DevServiceProcess::kDemoPassword.toStdString());
    QMap<QString, QString> environment = kMediaStandIns;
    environment.insert("VELTRANE_API_BASE_URL", service_->baseUrl());
    environment.insert("VELTRANE_PUBLIC_SITE_URL", service_->origin());
    environment.insert("VELTRANE_MUSIC_DIR", music_.path());
    // QMap::insert replaces an existing key, so Options entries win over the defaults and the
    // service URLs.
    for (auto it = options.environment.cbegin(); it != options.environment.cend(); ++it)
        environment.insert(it.key(), it.value());
    for (auto it = environment.cbegin(); it != environment.cend(); ++it) setEnvironment(it.key(), it.value());
    forgetEarlierSessions();

    const QString studio = QStringLiteral(STUDIO_DIR);
    window_ = std::make_unique<HostWindow>(engine::LaunchDescription{
        studio + QStringLiteral("/data/assets"), studio + QStringLiteral("/data/app.so"), {}});
    // Failures are recorded with ADD_FAILURE rather than an exception, so construction finishes;
    // tests then fail at their first wait.
    if (!window_->open(QStringLiteral("Veltrane Studio"), QPoint(0, 0), options.windowSize))
        ADD_FAILURE() << "the studio window did not open";
    else if (!QTest::qWaitForWindowExposed(window_.get()))
        ADD_FAILURE() << "the studio window was never shown";
}

StudioSession::~StudioSession() {
    // The window goes first: it may still talk to the service while closing.
    if (window_) window_->close();
    window_.reset();
}

::testing::AssertionResult StudioSession::skipTour() {
    // The tour is expected to open on its own after sign-in; if it never appears, that alone is a
    // failure.
    if (!waitFor(QStringLiteral("studio-tour-callout")))
        return ::testing::AssertionFailure() << "the tour did not open by itself";
    if (auto clicked = click(QStringLiteral("studio-tour-skip")); !clicked) return clicked;
    if (!waitUntil([&] { return !find(QStringLiteral("studio-tour-callout")); }))
        return ::testing::AssertionFailure() << "the tour stayed after Skip tour";
    return ::testing::AssertionSuccess();
}

::testing::AssertionResult StudioSession::openAdvance() {
    if (auto signedIn = signIn(); !signedIn) return signedIn;
    if (auto skipped = skipTour(); !skipped) return skipped;
    if (auto clicked = click(QStringLiteral("studio-mode-advance")); !clicked) return clicked;
    if (!waitFor(QStringLiteral("advancePanel")))
        return ::testing::AssertionFailure() << "the advance workspace did not open";
    return ::testing::AssertionSuccess();
}

::testing::AssertionResult StudioSession::signIn() {
    // The sign-in screen is recognized by any visible password-mode field.
    const bool shown = waitUntil([&] {
        for (auto* field : window_->findChildren<QLineEdit*>())
            if (field->isVisible() && field->echoMode() == QLineEdit::Password) return true;
        return false;
    });
    if (!shown) return ::testing::AssertionFailure() << "the sign-in screen did not appear";
    QLineEdit* email = nullptr;
    QLineEdit* password = nullptr;
    // Each visible non-password field is taken as the e-mail field; if there are several, the last
    // one in findChildren order wins.
    for (auto* field : window_->findChildren<QLineEdit*>()) {
        if (!field->isVisible()) continue;
        (field->echoMode() == QLineEdit::Password ? password : email) = field;
    }
    if (!email || !password) return ::testing::AssertionFailure() << "no e-mail or password field";
    QTest::keyClicks(email, testsupport::DevServiceProcess::kDemoEmail);
    QTest::keyClicks(password, testsupport::DevServiceProcess::kDemoPassword);
    QTest::keyClick(password, Qt::Key_Return);
    // Held through a QPointer because the sign-in screen may be deleted once it is left, and a
    // deleted field also counts as gone.
    const QPointer<QLineEdit> field(password);
    if (!waitUntil([&] { return !field || !field->isVisible(); }))
        return ::testing::AssertionFailure() << "still on the sign-in screen";
    return ::testing::AssertionSuccess();
}

QWidget* StudioSession::find(const QString& name) const {
    // The first visible widget in findChildren order wins; hidden widgets never match, so a name
    // on a closed page is not found.
    for (auto* widget : window_->findChildren<QWidget*>())
        if (widget->isVisible() && (widget->objectName() == name || widget->accessibleName() == name))
            return widget;
    return nullptr;
}

QWidget* StudioSession::findByText(const QString& text) const {
    for (auto* widget : window_->findChildren<QWidget*>())
        if (widget->isVisible() && widgetText(widget) == text) return widget;
    return nullptr;
}

QWidget* StudioSession::waitFor(const QString& name, std::chrono::milliseconds limit) {
    QWidget* found = nullptr;
    // The assignment inside the condition keeps the last result, which is nullptr when the time
    // limit passes.
    waitUntil([&] { return (found = find(name)) != nullptr; }, limit);
    return found;
}

bool StudioSession::waitUntil(const std::function<bool()>& condition, std::chrono::milliseconds limit) {
    return testsupport::waitUntil(condition, limit);
}

namespace {
::testing::AssertionResult clickOn(QWidget* widget, const QString& what) {
    if (!widget) return ::testing::AssertionFailure() << "nothing shown called " << what.toStdString();
    if (!widget->isEnabled()) return ::testing::AssertionFailure() << what.toStdString() << " is disabled";
    // Clicks at the centre of the widget's own rectangle, so the widget itself receives the click.
    QTest::mouseClick(widget, Qt::LeftButton, {}, widget->rect().center());
    return ::testing::AssertionSuccess();
}
}  // namespace

::testing::AssertionResult StudioSession::click(const QString& name) { return clickOn(find(name), name); }

::testing::AssertionResult StudioSession::clickText(const QString& text) { return clickOn(findByText(text), text); }

::testing::AssertionResult StudioSession::pickFile(const QString& path) {
    QFileDialog* dialog = nullptr;
    const bool shown = waitUntil([&] {
        // File dialogs open as separate top-level windows, so the search runs over all of them
        // rather than the studio window's children.
        for (QWidget* w : QApplication::topLevelWidgets())
            if ((dialog = qobject_cast<QFileDialog*>(w)) && dialog->isVisible()) return true;
        return false;
    });
    if (!shown) return ::testing::AssertionFailure() << "no file dialog opened";
    dialog->selectFile(path);
    // Accepting by method call behaves like pressing OK with the selected path.
    QMetaObject::invokeMethod(dialog, "accept");
    return ::testing::AssertionSuccess();
}

::testing::AssertionResult StudioSession::type(const QString& name, const QString& text) {
    QWidget* widget = find(name);
    if (!widget) return ::testing::AssertionFailure() << "nothing shown called " << name.toStdString();
    widget->setFocus();
    QTest::keyClicks(widget, text);
    return ::testing::AssertionSuccess();
}

void StudioSession::resize(QSize size) {
    window_->resize(size);
    // Layouts run from posted events: let a few rounds pass.
    testsupport::waitUntil([] { return false; }, std::chrono::milliseconds(300));
}

QString StudioSession::outputFolder() {
    const QString folder = QStringLiteral(E2E_OUTPUT_DIR);
    // Created on each call, so the first screenshot of a run does not fail on a missing folder.
    QDir().mkpath(folder);
    return folder;
}

QString StudioSession::screenshot(const QString& fileName) {
    const QString path = outputFolder() + QLatin1Char('/') + fileName;
    // The screen as it settles: the console's fades take 200 ms, and a loaded
    // machine ticks animations late.
    testsupport::waitUntil([] { return false; }, std::chrono::milliseconds(400));
    window_->grab().save(path);
    return path;
}

}  // namespace e2e
