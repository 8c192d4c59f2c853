// The share, URL launcher and file picker plug-ins, registered the way the
// host registers them and reached only through the facilities they provide.

#include "app/config.h"
#include "app/panels/bars/broadcast_bar.h"
#include "app/screens/console_screen.h"
#include "engine/facilities/file_picker.h"
#include "engine/facilities/share.h"
#include "engine/facilities/url_launcher.h"
#include "engine/plugin_registrar.h"
#include "plugins/file_picker_dialog/plugin.h"
#include "plugins/share_clipboard/plugin.h"
#include "plugins/url_launcher_desktop/plugin.h"
#include "tests/app/console/console_fixture.h"

#include <QApplication>
#include <QClipboard>
#include <QDesktopServices>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QToolButton>

using testsupport::await;
using testsupport::waitUntil;

namespace {

// Registers each plug-in with its own PluginRegistrar, all sharing the fixture's messenger and one
// facilities set, so the tests reach the plug-ins only through facilities.get.
struct Registered : consoletest::ConsoleFixture {
    engine::Facilities facilities;

    Registered() {
        const std::pair<const char*, engine::PluginRegisterFunction> plugins[] = {
            {"share", shareRegisterWithRegistrar},
            {"url_launcher", urlLauncherRegisterWithRegistrar},
            {"file_picker", filePickerRegisterWithRegistrar},
        };
        for (const auto& [name, registerWith] : plugins) {
            engine::PluginRegistrar registrar(name, messenger, facilities);
            registerWith(registrar);
        }
    }
    // Starts from the fixture's dependencies and swaps in the registered share and file picker
    // facilities.
    ConsoleDependencies withPlugins() {
        ConsoleDependencies deps = dependencies();
        deps.share = facilities.get<engine::Share>();
        deps.filePicker = facilities.get<engine::FilePicker>();
        return deps;
    }
};

// Catches what the desktop's default handler would be asked to open.
class UrlCatcher : public QObject {
    Q_OBJECT
public:
    // Every URL handed to the handler, in arrival order, so tests compare against an exact list.
    QList<QUrl> opened;
public slots:
    void open(const QUrl& url) { opened << url; }
};

// Returns the first visible file dialog among the top-level widgets, or nullptr; pickers open it
// asynchronously, so callers poll.
QFileDialog* shownDialog() {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* dialog = qobject_cast<QFileDialog*>(w); dialog && dialog->isVisible())
            return dialog;
    return nullptr;
}

}  // namespace

TEST_F(Registered, TheLinkButtonCopiesTheListenLinkAndSaysSo) {
    ASSERT_TRUE(facilities.get<engine::Share>());
    // Cleared so the later check sees only what the copy button put there.
    QGuiApplication::clipboard()->clear();
    // The served organization's channel_url is what the copy button must place on the clipboard.
    home(
        {consoletest::streamJson("s1", "Sunday")},
        R"("can_broadcast":true,"organization":{"name":"Grace","slug":"grace","channel_url":"http://c/grace"})");
    quietStream("s1");
    ConsoleScreen screen(withPlugins(), QString());
    screen.resize(1280, 720);
    screen.show();
    // The button is enabled only once the screen has the data, so the click waits for it.
    ASSERT_TRUE(waitUntil([&] { return screen.broadcastBar()->copyButton()->isEnabled(); }));

    screen.broadcastBar()->copyButton()->click();
    ASSERT_TRUE(waitUntil([&] { return screen.notice()->isVisible(); }));
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "http://c/grace");
    EXPECT_EQ(screen.notice()->text(), "Listen link copied");
    // Transient: gone after its four seconds.
    EXPECT_TRUE(waitUntil([&] { return !screen.notice()->isVisible(); }, std::chrono::seconds(6)));
}

TEST_F(Registered, TheUrlLauncherOpensOnlyWebAddressesAndFoldersWithTheDesktopHandler) {
    auto launcher = facilities.get<engine::UrlLauncher>();
    ASSERT_TRUE(launcher);
    UrlCatcher catcher;
    // QDesktopServices::openUrl now hands these schemes to catcher.open instead of the desktop;
    // the handlers are unset at the end of the test.
    QDesktopServices::setUrlHandler(QStringLiteral("https"), &catcher, "open");
    QDesktopServices::setUrlHandler(QStringLiteral("http"), &catcher, "open");
    QDesktopServices::setUrlHandler(QStringLiteral("file"), &catcher, "open");

    // What the NDI panel's link opens.
    EXPECT_TRUE(await(launcher->launch(config::ndiToolsUrl())));
    EXPECT_TRUE(await(launcher->launch(QStringLiteral("http://127.0.0.1:8080/c/grace"))));
    // Refused: a file URL, a script scheme, https with no host, a bare path and an empty string;
    // each must return false and reach nothing.
    for (const QString& refused :
         {QStringLiteral("file:///etc/passwd"), QStringLiteral("javascript:alert(1)"),
          QStringLiteral("https://"), QStringLiteral("/usr/bin/xterm"), QString()})
        EXPECT_FALSE(await(launcher->launch(refused))) << refused.toStdString();
    // Only the two accepted web addresses reach the handler, in launch order.
    EXPECT_EQ(catcher.opened,
              (QList<QUrl>{QUrl(config::ndiToolsUrl()), QUrl("http://127.0.0.1:8080/c/grace")}));

    // A folder opens in the file manager; a file, or a folder not there, never.
    catcher.opened.clear();
    QTemporaryDir folder;
    QFile file(folder.filePath(QStringLiteral("run.sh")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    EXPECT_TRUE(await(launcher->openFolder(folder.path())));
    for (const QString& refused : {file.fileName(), folder.filePath(QStringLiteral("gone")), QString()})
        EXPECT_FALSE(await(launcher->openFolder(refused))) << refused.toStdString();
    // The expected URL uses the canonical path, so the launcher opens the folder's resolved path,
    // not necessarily the string it was given.
    EXPECT_EQ(catcher.opened, (QList<QUrl>{QUrl::fromLocalFile(QFileInfo(folder.path()).canonicalFilePath())}));

    // Unset so later tests do not hand URLs to this catcher.
    for (const char* scheme : {"https", "http", "file"})
        QDesktopServices::unsetUrlHandler(QString::fromLatin1(scheme));
}

TEST_F(Registered, APickedFileIsCopiedPrivatelyAndACancelledPickGivesNothing) {
    ASSERT_TRUE(facilities.get<engine::FilePicker>());
    QTemporaryDir picked;
    // The space in the name checks that the original name is kept.
    const QString original = picked.filePath(QStringLiteral("Opening Hymn.mp3"));
    {
        QFile f(original);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("ID3 hymn");
    }
    // The state is built on the plug-in facilities, so files() picks through the registered
    // FilePicker.
    state = std::make_unique<ConsoleState>(withPlugins());

    // The Custom kind takes an extension list; the dialog filter must list each extension in lower
    // and upper case.
    auto pick = state->files().pickSandboxFile(engine::PickKind::Custom,
                                       {QStringLiteral("mp3"), QStringLiteral("wav")});
    QFileDialog* dialog = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (dialog = shownDialog()) != nullptr; }));
    EXPECT_TRUE(dialog->nameFilters().join(' ').contains("*.mp3 *.MP3 *.wav *.WAV"))
        << dialog->nameFilters().join(' ').toStdString();
    dialog->selectFile(original);
    // Calls the accept slot by name, as the dialog's own button would.
    QMetaObject::invokeMethod(dialog, "accept");
    const auto copy = await(std::move(pick));
    ASSERT_TRUE(copy);
    EXPECT_EQ(copy->name, "Opening Hymn.mp3");
    const QFileInfo info(copy->path);
    EXPECT_EQ(info.absolutePath(), QFileInfo(folders->temporary()).absoluteFilePath());
    // The copy lands in the app's temporary folder under a "vt-upload-" name that keeps only the
    // extension; the original name travels separately in copy->name.
    EXPECT_TRUE(info.fileName().startsWith("vt-upload-")) << info.fileName().toStdString();
    EXPECT_EQ(info.suffix(), "mp3");
    QFile copied(copy->path);
    ASSERT_TRUE(copied.open(QIODevice::ReadOnly));
    // The contents are copied byte for byte.
    EXPECT_EQ(copied.readAll(), "ID3 hymn");

    auto cancelled = state->files().pickSandboxFile(engine::PickKind::Image);
    ASSERT_TRUE(waitUntil([&] { return (dialog = shownDialog()) != nullptr; }));
    dialog->reject();
    // A rejected dialog gives an empty result.
    EXPECT_FALSE(await(std::move(cancelled)));
}

#include "console_facilities_test.moc"
