// The gallery's widgets: the section drawn from state, the hover tile, and
// the lightbox against the real stand-in service and the real video player.

#include "app/console/gallery_lightbox_state.h"
#include "app/panels/gallery/gallery_hover_tile.h"
#include "app/panels/gallery/gallery_lightbox.h"
#include "app/panels/gallery/gallery_section.h"
#include "app/services/api_client.h"
#include "app/services/pictures/gallery_images.h"
#include "app/theme.h"
#include "engine/detached.h"
#include "engine/facilities/video_player.h"
#include "plugins/video_player_gst/gst_video_player.h"
#include "tests/app/console/gallery_console_fixture.h"
#include "tests/plugins/audio_files.h"
#include "tests/support/scripted_server.h"

#include <QBuffer>
#include <QDir>
#include <QMouseEvent>
#include <QWheelEvent>
#include <functional>
#include <QLabel>
#include <QNetworkAccessManager>
#include <QPushButton>
#include <QSlider>
#include <QTest>
#include <QToolButton>

using gallerytest::GalleryStandIn;
using testsupport::await;
using namespace std::chrono_literals;

namespace {

// Builds a gallery item through the same fromJson reader the records tests use.
GalleryItem item(Json json) { return GalleryItem::fromJson(json); }

// Writes a picture of the widget as a PNG into a gallery subfolder of the test output folder,
// creating it first. The save result is not checked, so a failed save does not fail a test.
void saveShot(QWidget& widget, const QString& name) {
    const QString folder = QStringLiteral(VELTRANE_TEST_OUTPUT) + QStringLiteral("/gallery");
    QDir().mkpath(folder);
    widget.grab().save(folder + QLatin1Char('/') + name + QStringLiteral(".png"));
}

// Gives each section callback a counter or id list so tests can see which action a click or key
// reached.
struct SectionFixture : ::testing::Test {
    QNetworkAccessManager http;
    GalleryImages images{http};
    int refreshed = 0, cancelled = 0;
    QList<qint64> removed, opened;
    // The section holds images and callbacks that capture this, so images and the counters must be
    // declared above it, since members are built in declaration order.
    GallerySection section{images,
                           {.refresh = [this] { ++refreshed; },
                            .cancelUpload = [this] { ++cancelled; },
                            .remove = [this](const GalleryItem& i) { removed.append(i.id()); },
                            .open = [this](const GalleryItem& i) { opened.append(i.id()); }}};
    template <class T>
    T* find(const QString& name) {
        return section.findChild<T*>(name);
    }
    QList<GalleryHoverTile*> tiles() { return section.findChildren<GalleryHoverTile*>(); }
};

// Traced cases: not ready disables the photo and reel buttons and shows the go-live text, while
// busy disables every button, including background and refresh.
TEST_F(SectionFixture, ButtonsAndEmptyTextFollowReadinessAndBusy) {
    struct {
        bool busy, ready;
        bool photo, background, refresh;
        const char* empty;
    } cases[] = {
        {false, false, false, true, true, "Go live to post photos and reels."},
        {false, true, true, true, true, "No photos or reels yet."},
        {true, true, false, false, false, "No photos or reels yet."},
    };
    for (const auto& c : cases) {
        // Each call replaces the whole state: the item list, the busy and ready flags, and the
        // upload, none here.
        section.setState({}, c.busy, c.ready, std::nullopt);
        EXPECT_EQ(find<QPushButton>("gallery-photo")->isEnabled(), c.photo);
        EXPECT_EQ(find<QPushButton>("gallery-reel")->isEnabled(), c.photo);
        EXPECT_EQ(find<QPushButton>("gallery-background")->isEnabled(), c.background);
        EXPECT_EQ(find<QToolButton>("gallery-refresh")->isEnabled(), c.refresh);
        EXPECT_EQ(find<QLabel>("gallery-empty")->text(), c.empty);
    }
    EXPECT_EQ(find<QToolButton>("gallery-refresh")->toolTip(), "Refresh gallery");
}

TEST_F(SectionFixture, TilesSitFourToARowAndCaptionThemselves) {
    StudioTheme::apply(section);
    section.resize(700, 600);
    section.show();
    QList<GalleryItem> items;
    // Five items with ids 1 to 5, so the fifth must wrap after a first row of four.
    for (int i = 1; i <= 5; ++i) items.append(item({{"id", i}, {"url", ""}}));
    items[1] = item({{"id", 2}, {"type", "video"}});
    items[2] = item({{"id", 3}, {"caption", "   "}});
    items[3] = item({{"id", 4}, {"caption", "Choir at the front"}});
    section.setState(items, false, true, std::nullopt);
    // Lets queued layout work run before tile geometry is read.
    QCoreApplication::processEvents();
    auto shown = tiles();
    ASSERT_EQ(shown.size(), 5);
    // Tiles are sorted by item id because the test does not depend on the order findChildren
    // returns.
    std::sort(shown.begin(), shown.end(),
              [](auto* a, auto* b) { return a->item().id() < b->item().id(); });
    const QRect first = shown[0]->geometry();
    // Tiles keep a width-to-height ratio near 0.85, with 12 pixels between them across and down.
    // QRect's right and bottom are inclusive, hence the extra 1 in the gap checks.
    EXPECT_NEAR(double(first.width()) / first.height(), 0.85, 0.02);
    EXPECT_EQ(shown[1]->geometry().left() - first.right() - 1, 12);
    EXPECT_EQ(shown[4]->geometry().left(), first.left());  // the fifth starts a new row
    EXPECT_EQ(shown[4]->geometry().top() - first.bottom() - 1, 12);

    auto caption = [](GalleryHoverTile* t) {
        return t->findChild<QLabel*>("gallery-tile-caption")->text();
    };
    // An empty caption falls back by type to "Photo" or "Video reel". A whitespace-only caption is
    // shown as given on the tile, but the lightbox title treats it as empty.
    EXPECT_EQ(caption(shown[0]), "Photo");
    EXPECT_EQ(caption(shown[1]), "Video reel");
    EXPECT_EQ(caption(shown[2]), "   ");
    EXPECT_EQ(galleryLightboxTitle(shown[2]->item()), "Photo");
    EXPECT_EQ(shown[1]->findChild<QToolButton*>("gallery-tile-remove")->toolTip(),
              "Remove reel from gallery");
    EXPECT_EQ(shown[0]->findChild<QToolButton*>("gallery-tile-remove")->toolTip(),
              "Remove photo from gallery");
    saveShot(section, "section-tiles");
}

TEST_F(SectionFixture, TheRemoveButtonFadesInOnHoverOrFocusAndBusyBlocksActions) {
    section.resize(700, 400);
    section.show();
    section.setState({item({{"id", 7}})}, false, true, std::nullopt);
    GalleryHoverTile* tile = tiles().front();
    auto* remove = tile->findChild<QToolButton*>("gallery-tile-remove");
    // The remove button starts fully transparent and fades, so each check waits up to a second for
    // the opacity to arrive.
    EXPECT_EQ(tile->removeOpacity(), 0.0);
    QEvent enter(QEvent::HoverEnter);
    QCoreApplication::sendEvent(tile, &enter);
    EXPECT_TRUE(tile->hovered());
    EXPECT_TRUE(testsupport::waitUntil([&] { return tile->removeOpacity() == 1.0; }, 1s));
    QEvent leave(QEvent::HoverLeave);
    QCoreApplication::sendEvent(tile, &leave);
    EXPECT_TRUE(testsupport::waitUntil([&] { return tile->removeOpacity() == 0.0; }, 1s));
    // Focus alone also brings the button in, without any hover.
    tile->setFocus();
    EXPECT_TRUE(testsupport::waitUntil([&] { return tile->removeOpacity() == 1.0; }, 1s));

    // A click on remove and Return on the focused tile each reach their own callback once.
    QTest::mouseClick(remove, Qt::LeftButton);
    QTest::keyClick(tile, Qt::Key_Return);
    EXPECT_EQ(removed, QList<qint64>{7});
    EXPECT_EQ(opened, QList<qint64>{7});
    // Once busy, the remove button is disabled and Return no longer opens the item, so opened
    // still holds a single id.
    section.setState({item({{"id", 7}})}, true, true, std::nullopt);
    EXPECT_FALSE(remove->isEnabled());
    QTest::keyClick(tile, Qt::Key_Return);
    EXPECT_EQ(opened, QList<qint64>{7});
}

TEST_F(SectionFixture, AnUploadShowsBytesSentAndCanBeCancelled) {
    section.show();
    // 3 and 8 MiB in bytes show as "3.0 MB" and "8.0 MB": the label divides by 1048576 and keeps
    // one decimal.
    section.setState({}, true, true, GalleryUpload{"reel", 3 * 1048576, 8 * 1048576});
    EXPECT_TRUE(find<QWidget>("gallery-upload")->isVisible());
    EXPECT_EQ(find<QLabel>("gallery-upload-text")->text(), "Uploading reel — 3.0 MB of 8.0 MB");
    QTest::mouseClick(find<QPushButton>("gallery-upload-cancel"), Qt::LeftButton);
    EXPECT_EQ(cancelled, 1);
    // With the fourth field set, cancel is disabled even while the upload row is shown.
    section.setState({}, true, true, GalleryUpload{"background", 8, 8, true});
    EXPECT_FALSE(find<QPushButton>("gallery-upload-cancel")->isEnabled());
    // Clearing the upload hides its row again.
    section.setState({}, false, true, std::nullopt);
    EXPECT_FALSE(find<QWidget>("gallery-upload")->isVisible());
}

// The lightbox on the real stand-in service with the real video player.
class Lightbox : public GalleryStandIn {
protected:
    // Audio goes to a GStreamer sink that discards samples but keeps clock sync, so reels play at
    // real speed without a sound device.
    std::shared_ptr<engine::VideoPlayerFactory> players =
        std::make_shared<gstmedia::GstVideoPlayerFactory>([] {
            gstmedia::MediaConfig config;
            config.audioSink = QStringLiteral("fakesink sync=true");
            return config;
        }());
    GalleryImages images{auth.api().httpClient()};
    QWidget window;

    // Whether the task that showed the last lightbox has gone on past it.
    bool lightboxTaskEnded = false;

    // Opens the lightbox through a detached coroutine that sets lightboxTaskEnded once the
    // lightbox's task returns. The box is looked up at once, so it must already exist when
    // runDetached returns.
    GalleryLightbox* open(const GalleryItem& shown) {
        window.resize(1280, 720);
        window.show();
        lightboxTaskEnded = false;
        // The wrapper takes the flag by reference, so the flag must outlive the task; as a fixture
        // member it does.
        engine::runDetached(
            [](QCoro::Task<> showing, bool& ended) -> QCoro::Task<> {
                co_await std::move(showing);
                ended = true;
            }(showGalleryLightbox(&window, shown, images, players), lightboxTaskEnded),
            "lightbox test");
        auto* box = window.findChild<GalleryLightbox*>();
        EXPECT_TRUE(box);
        return box;
    }
    QString text(GalleryLightbox* box, const char* name) {
        return box->findChild<QLabel*>(QLatin1String(name))->text();
    }
};

TEST_F(Lightbox, ReelsThatCannotPlaySaySo) {
    struct {
        const char* url;
        const char* expected;
    } cases[] = {
        {"", "This reel has no playback URL."},
        {"/media/no-such-reel.webm", "Could not play this reel. Try opening it on listen."},
    };
    for (const auto& c : cases) {
        // An empty url gives no address at all. Otherwise the path is joined to the server's
        // origin, so the second case asks for a file the server lacks.
        const QString url = *c.url ? QString::fromStdString(origin()) + c.url : QString();
        GalleryLightbox* box =
            open(item({{"id", 1}, {"type", "video"}, {"url", url.toStdString()}}));
        // Allows up to ten seconds, since a missing file fails only after the player has tried to
        // load it.
        ASSERT_TRUE(testsupport::waitUntil([&] { return box->state().error().has_value(); }, 10s));
        EXPECT_EQ(text(box, "gallery-lightbox-error"), c.expected);
        EXPECT_EQ(text(box, "gallery-lightbox-title"), "Video reel");
        EXPECT_FALSE(box->findChild<QWidget*>("gallery-video-controls")->isVisible());
        EXPECT_TRUE(box->isVisible());  // stays open until closed
        if (*c.url) saveShot(*box, "lightbox-error");
        QTest::mouseClick(box->findChild<QToolButton*>("gallery-lightbox-close"), Qt::LeftButton);
        // Closing schedules deletion, so deferred deletes are flushed by hand until the box is
        // gone.
        EXPECT_TRUE(testsupport::waitUntil([&] {
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            return !window.findChild<GalleryLightbox*>();
        }));
        // What opened it goes on once it is gone, not left waiting for ever.
        EXPECT_TRUE(testsupport::waitUntil([&] { return lightboxTaskEnded; }));
    }
}

TEST_F(Lightbox, APostedReelPlaysAndLoops) {
    holdPausedEvent();
    const QString path = dir.filePath("walk-in.webm");
    ASSERT_TRUE(testsupport::writeReelFile(path, 8, 320, 180));  // 0.8 s
    pick("walk-in.webm", path);
    await(gallery().uploadReel());
    ASSERT_EQ(items().size(), 1) << error().value_or("").toStdString();

    GalleryLightbox* box = open(items().front());
    GalleryLightboxState& state = box->state();
    ASSERT_TRUE(testsupport::waitUntil([&] { return state.videoReady() || state.error(); }, 15s));
    ASSERT_FALSE(state.error()) << state.error()->toStdString();
    EXPECT_TRUE(box->findChild<QWidget*>("gallery-video-controls")->isVisible());
    EXPECT_EQ(state.player()->size(), QSize(320, 180));
    auto* slider = box->findChild<QSlider*>("gallery-video-position");
    // The slider range tracks the 0.8-second reel as about 800, with 100 of slack for the file's
    // timing.
    EXPECT_NEAR(slider->maximum(), 800, 100);

    bool late = false, wrapped = false;
    // Looping is recognised only when the position first reaches 550 ms and later drops below 300
    // ms. Either check alone would also pass for a player that merely reached the end or had just
    // started.
    ASSERT_TRUE(testsupport::waitUntil(
        [&] {
            const auto at = state.player()->position();
            if (at >= 550ms) late = true;
            else if (late && at < 300ms) wrapped = true;
            return wrapped;
        },
        10s));
    EXPECT_TRUE(state.player()->isPlaying());
    saveShot(*box, "lightbox-reel");

    // Toggling pauses playback, and the button's tooltip then offers Play.
    QTest::mouseClick(box->findChild<QToolButton*>("gallery-video-toggle"), Qt::LeftButton);
    EXPECT_TRUE(testsupport::waitUntil([&] { return !state.player()->isPlaying(); }, 2s));
    EXPECT_EQ(box->findChild<QToolButton*>("gallery-video-toggle")->toolTip(), "Play");
    // A weak pointer lets the test see the player freed after the box closes without keeping it
    // alive.
    std::weak_ptr<engine::VideoPlayer> player = state.player();
    box->reject();
    EXPECT_TRUE(testsupport::waitUntil(
        [&] {
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            return player.expired();
        },
        3s));
}

TEST_F(Lightbox, PhotosLoadOnceIntoSmallTilesAndALargeLightbox) {
    holdPausedEvent();
    // Two differently coloured 1600 by 1200 photos are uploaded one after the other.
    for (const QColor& colour : {QColor(0x2d, 0x6a, 0x4f), QColor(0xe9, 0xc4, 0x6a)}) {
        QImage photo(1600, 1200, QImage::Format_RGB32);
        photo.fill(colour);
        const QString path = dir.filePath(colour.name().mid(1) + QStringLiteral(".jpg"));
        ASSERT_TRUE(photo.save(path, "JPEG"));
        pick("photo.jpg", path);
        await(gallery().uploadPhoto());
    }
    ASSERT_EQ(items().size(), 2);
    const QUrl url(items().front().url());

    GallerySection section(images, {});
    StudioTheme::apply(section);
    section.resize(700, 400);
    section.show();
    section.setState(items(), false, true, std::nullopt);
    QImage small;
    const QUrl second(items().back().url());
    // Tiles ask with kPictureBound, and the first photo comes back scaled to 480 by 360, keeping
    // its 4:3 shape.
    ASSERT_TRUE(testsupport::waitUntil([&] {
        return images.request(second, GalleryHoverTile::kPictureBound) ==
                   GalleryImages::Status::ready &&
               images.request(url, GalleryHoverTile::kPictureBound, &small) ==
                   GalleryImages::Status::ready;
    }));
    EXPECT_EQ(small.size(), QSize(480, 360));
    // After the tiles are torn down and rebuilt, no loaded signal during the wait shows the
    // decoded pictures were reused.
    int loads = 0;
    QObject::connect(&images, &GalleryImages::loaded, &images, [&] { ++loads; });
    section.setState({}, false, true, std::nullopt);
    section.setState(items(), false, true, std::nullopt);
    // The condition never holds, so this only lets events run for 200 ms.
    testsupport::waitUntil([] { return false; }, 200ms);
    EXPECT_EQ(loads, 0);  // the session's cache answers the rebuilt tiles
    saveShot(section, "section-photos");

    GalleryLightbox* box = open(items().front());
    QImage large;
    // The lightbox asks with kPhotoBound and gets the full 1600 by 1200 picture, separate from the
    // small tile's entry.
    ASSERT_TRUE(testsupport::waitUntil([&] {
        return images.request(url, GalleryLightbox::kPhotoBound, &large) ==
               GalleryImages::Status::ready;
    }));
    EXPECT_EQ(large.size(), QSize(1600, 1200));
    EXPECT_EQ(text(box, "gallery-lightbox-title"), "Photo");
    saveShot(*box, "lightbox-photo");
    box->reject();
}

TEST_F(Lightbox, APhotoZoomsWithTheWheelAndMovesWhenDragged) {
    holdPausedEvent();
    // Left half green, right half yellow, so the colour under a point shows which part of the
    // photo is there.
    QImage halves(1600, 1200, QImage::Format_RGB32);
    halves.fill(QColor(0x2d, 0x6a, 0x4f));
    for (int y = 0; y < 1200; ++y)
        for (int x = 800; x < 1600; ++x) halves.setPixelColor(x, y, QColor(0xe9, 0xc4, 0x6a));
    const QString path = dir.filePath("halves.jpg");
    ASSERT_TRUE(halves.save(path, "JPEG"));
    pick("halves.jpg", path);
    await(gallery().uploadPhoto());
    ASSERT_EQ(items().size(), 1);

    GalleryLightbox* box = open(items().front());
    auto* viewer = box->findChild<QWidget*>("gallery-lightbox-photo");
    ASSERT_TRUE(testsupport::waitUntil([&] {
        return images.request(QUrl(items().front().url()), GalleryLightbox::kPhotoBound) ==
               GalleryImages::Status::ready;
    }));
    // Green on the left half, yellow on the right; the card's own colour elsewhere.
    auto at = [&](QPointF point) {
        const QColor c = viewer->grab().toImage().pixelColor(point.toPoint());
        if (c.red() > 180 && c.blue() < 150) return 'Y';
        return c.green() > c.red() + 30 && c.green() > c.blue() ? 'G' : '-';
    };
    const QPointF centre = QRectF(viewer->rect()).center();
    const QPointF edge(3, centre.y());  // beside the fitted photo
    // The 4:3 photo fitted to the height must leave room at the sides, or the edge check could not
    // show the zoom.
    ASSERT_LT(viewer->height() * 4 / 3, viewer->width() - 6) << "the photo must not fill the width";
    EXPECT_EQ(at(edge), '-');

    // Three wheel notches of 120 each, sent at the centre, zoom the photo in.
    QWheelEvent wheel(centre, viewer->mapToGlobal(centre), {}, QPoint(0, 120 * 3), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(viewer, &wheel);
    EXPECT_EQ(at(edge), 'G');  // zoomed: the photo now reaches past the edge

    auto mouse = [&](QEvent::Type type, QPointF point, Qt::MouseButtons buttons) {
        QMouseEvent event(type, point, viewer->mapToGlobal(point), Qt::LeftButton, buttons,
                          Qt::NoModifier);
        QCoreApplication::sendEvent(viewer, &event);
    };
    // Dragging right by 120 brings more of the left half to the centre, and dragging left by 240
    // then brings the right half there.
    mouse(QEvent::MouseButtonPress, centre, Qt::LeftButton);
    mouse(QEvent::MouseMove, centre + QPointF(120, 0), Qt::LeftButton);
    mouse(QEvent::MouseButtonRelease, centre + QPointF(120, 0), Qt::NoButton);
    EXPECT_EQ(at(centre + QPointF(20, 0)), 'G');  // dragged right: more of the left half
    mouse(QEvent::MouseButtonPress, centre, Qt::LeftButton);
    mouse(QEvent::MouseMove, centre - QPointF(240, 0), Qt::LeftButton);
    mouse(QEvent::MouseButtonRelease, centre - QPointF(240, 0), Qt::NoButton);
    EXPECT_EQ(at(centre - QPointF(20, 0)), 'Y');
    box->reject();
}

TEST_F(Lightbox, APhotoWithoutAnAddressShowsABrokenPicture) {
    // With no url, the caption is trimmed for the title and the photo area draws the
    // broken-picture sign instead of a picture.
    GalleryLightbox* box = open(item({{"id", 3}, {"caption", "  Baptism  "}}));
    EXPECT_EQ(text(box, "gallery-lightbox-title"), "Baptism");
    QWidget* photo = box->findChild<QWidget*>("gallery-lightbox-photo");
    ASSERT_TRUE(photo->isVisible());
    EXPECT_FALSE(box->findChild<QWidget*>("gallery-video-controls")->isVisible());
    // The broken-picture sign is drawn, in the muted colour, where the photo would be.
    const QImage shown = photo->grab().toImage();
    int signPixels = 0;
    for (int y = 0; y < shown.height(); ++y)
        for (int x = 0; x < shown.width(); ++x)
            signPixels += qAbs(QColor(shown.pixel(x, y)).lightness() - StudioTheme::muted.lightness()) < 12;
    EXPECT_GT(signPixels, 50);
    box->reject();
}

// Decoded pictures are kept up to a bound in bytes; the oldest go first and
// are fetched again when asked for.
TEST(GalleryPictures, WhatIsKeptIsBoundedInBytes) {
    testsupport::ScriptedServer server;
    QImage big(2000, 1500, QImage::Format_RGB32);
    big.fill(Qt::darkGreen);
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    buffer.open(QIODevice::WriteOnly);
    big.save(&buffer, "JPEG");
    const int count = 16;  // 16 × 12 MB decoded: more than may be kept
    // The same JPEG is served under sixteen paths, so each path is a separate kept picture of
    // equal decoded size.
    for (int i = 0; i < count; ++i)
        server.on("GET", "/p/" + std::to_string(i) + ".jpg", {200, jpeg.toStdString(), "image/jpeg"});
    const auto url = [&](int i) { return QUrl(QString::fromStdString(server.url("/p/" + std::to_string(i) + ".jpg"))); };
    QNetworkAccessManager http;
    GalleryImages images(http);
    for (int i = 0; i < count; ++i) {
        // The first request starts the load. The wait polls until it is ready, and after each load
        // the kept bytes must stay within kKeptBytes.
        images.request(url(i), GalleryLightbox::kPhotoBound);
        ASSERT_TRUE(testsupport::waitUntil(
            [&] { return images.request(url(i), GalleryLightbox::kPhotoBound) == GalleryImages::Status::ready; }));
        EXPECT_LE(images.keptBytes(), GalleryImages::kKeptBytes);
    }
    // The newest picture is still kept, while the first has been dropped, so asking for it again
    // starts a new load.
    EXPECT_EQ(images.request(url(count - 1), GalleryLightbox::kPhotoBound), GalleryImages::Status::ready);
    EXPECT_EQ(images.request(url(0), GalleryLightbox::kPhotoBound), GalleryImages::Status::loading);
}

}  // namespace
