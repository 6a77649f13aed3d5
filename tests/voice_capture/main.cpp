/*
 * Checks X11 screen capture, both the PNG thumbnails of the capturer and the pictures of the
 * grabber beneath a chosen transfer. Two tests cover the primary screen with a window of coloured
 * stripes and read pixels back, so that rows which are missing or out of place show as a wrong
 * colour. The window must be exposed and painted before a grab, so they wait for exposure and then
 * a little longer. Off the xcb platform the tests skip themselves.
 */
#include "media/x11_desktop_capturer.h"
#include "media/x11_grab.h"
#include "support/coro_test.h"
#include "support/test_main.h"

#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QRasterWindow>
#include <QScopeGuard>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>

using quenli::media::DesktopSource;
using quenli::media::X11DesktopCapturer;
using quenli::media::X11Grabber;

// The slots use Stripes before its definition further down, which works because member function
// bodies are compiled as if after the whole class.
class TestDesktopCapture : public QObject {
    Q_OBJECT

private slots:
    void screensCarryGrabbedThumbnails()
    {
        if (QGuiApplication::platformName() != QLatin1String("xcb"))
            QSKIP("needs an X11 display");
        X11DesktopCapturer capturer;
        const QList<DesktopSource> screens
            = quenli::testing::runTask(capturer.getSources({ DesktopSource::Kind::Screen }));
        QCOMPARE(screens.size(), QGuiApplication::screens().size());
        QVERIFY(!screens.isEmpty());
        const DesktopSource &first = screens.first();
        QCOMPARE(first.id, QStringLiteral("screen:0"));
        QCOMPARE(first.kind, DesktopSource::Kind::Screen);
        // The hex escape ends at the P, which is no hex digit, so this is the byte 0x89 followed
        // by "PNG", the start of the PNG signature.
        QVERIFY(first.thumbnail.startsWith("\x89PNG"));
        const QImage thumbnail = QImage::fromData(first.thumbnail, "PNG");
        QVERIFY(!thumbnail.isNull());
        QVERIFY(thumbnail.width() <= X11DesktopCapturer::kThumbnailWidth);
        // Without a window manager there is no client list, so no windows.
        QCOMPARE(quenli::testing::runTask(capturer.getSources({ DesktopSource::Kind::Window })).size(), 0);

        // A refresh of an unchanged display adds and removes nothing.
        QSignalSpy added(&capturer, &X11DesktopCapturer::sourceAdded);
        // Both spies begin after the getSources calls, so signals from those do not count.
        QSignalSpy removed(&capturer, &X11DesktopCapturer::sourceRemoved);
        quenli::testing::runTask(capturer.updateSources({ DesktopSource::Kind::Screen }));
        QCOMPARE(added.size(), 0);
        QCOMPARE(removed.size(), 0);
    }

    void aThumbnailShowsTheWholeScreenInOrder()
    {
        // Every row in its place, the last one too (the display's height is no
        // multiple of the bands a grab over the connection reads).
        if (QGuiApplication::platformName() != QLatin1String("xcb"))
            QSKIP("needs an X11 display");
        const QList<QColor> stripes { Qt::red, Qt::green, Qt::blue, Qt::yellow, Qt::magenta };
        Stripes window(stripes);
        // Fills the primary screen, so that every row of the picture has a stripe's colour to
        // show.
        window.setGeometry(QGuiApplication::primaryScreen()->geometry());
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // Exposure says that the window is on the screen, not that its pixels have arrived; the
        // pause leaves time for them.
        QTest::qWait(100);
        X11DesktopCapturer capturer;
        const QList<DesktopSource> screens
            = quenli::testing::runTask(capturer.getSources({ DesktopSource::Kind::Screen }));
        QVERIFY(!screens.isEmpty());
        const QImage thumbnail = QImage::fromData(screens.first().thumbnail, "PNG");
        QVERIFY(!thumbnail.isNull());
        for (qsizetype i = 0; i < stripes.size(); ++i) {
            // The middle of stripe i lies at (2i + 1) / (2n) of the height. With five stripes and
            // 100 rows that gives 10, 30, 50, 70 and 90, well away from the edges where scaling
            // can mix two colours.
            const int middle = int((2 * i + 1) * thumbnail.height() / (2 * stripes.size()));
            QCOMPARE(thumbnail.pixelColor(thumbnail.width() / 2, middle), stripes.at(i));
        }
        // The bottom row is checked apart, as a few rows lost at the end need not disturb the
        // middles.
        QCOMPARE(thumbnail.pixelColor(thumbnail.width() / 2, thumbnail.height() - 1), stripes.last());
    }

    void grabsShowTheWholeScreenEitherWay_data()
    {
        QTest::addColumn<X11Grabber::Transfer>("transfer");
        // This column is the answer expected from the grabber, not something handed to it.
        QTest::addColumn<bool>("sharesMemory");
        // Xvfb offers MIT-SHM on this machine; a remote display gets the bands.
        QTest::newRow("shared memory") << X11Grabber::Transfer::Best << true;
        QTest::newRow("over the connection") << X11Grabber::Transfer::Connection << false;
    }

    void grabsShowTheWholeScreenEitherWay()
    {
        if (QGuiApplication::platformName() != QLatin1String("xcb"))
            QSKIP("needs an X11 display");
        QFETCH(X11Grabber::Transfer, transfer);
        QFETCH(bool, sharesMemory);
        const QList<QColor> stripes { Qt::red, Qt::green, Qt::blue, Qt::yellow, Qt::magenta };
        Stripes window(stripes);
        const QRect screen = QGuiApplication::primaryScreen()->geometry();
        window.setGeometry(screen);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QTest::qWait(100);
        xcb_connection_t *c = xcb_connect(nullptr, nullptr);
        // Declared before the grabber, so the grabber is destroyed first, while its connection is
        // still open.
        const auto disconnect = qScopeGuard([c] { xcb_disconnect(c); });
        const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
        X11Grabber grabber(c, transfer);
        // A smaller picture after a larger one reuses the segment; each is
        // whole, its last band of fewer rows too.
        for (const QRect &area : { screen, QRect(0, 0, screen.width() / 2, screen.height()),
                 QRect(0, 0, screen.width() / 3, screen.height() - 7) }) {
            const QImage picture = grabber.grab(root, area);
            QCOMPARE(grabber.sharesMemory(), sharesMemory);
            QCOMPARE(picture.size(), area.size());
            for (qsizetype i = 0; i < stripes.size(); ++i) {
                // The areas start at the top of the screen but the last is 7 rows short, and its
                // middles must still hit the same stripes. On a screen of 768 rows it has 761,
                // with middles at 76, 228, 380, 532 and 684, while the stripes start at 0, 153,
                // 307, 460 and 614.
                const int middle = int((2 * i + 1) * picture.height() / (2 * stripes.size()));
                QCOMPARE(picture.pixelColor(picture.width() / 2, middle), stripes.at(i));
            }
            // The bottom right pixel covers the last row and the last column at once.
            QCOMPARE(picture.pixelColor(picture.width() - 1, picture.height() - 1), stripes.last());
        }
        // Nothing to see, nothing grabbed.
        QVERIFY(grabber.grab(root, QRect()).isNull());
        // The area is a valid one here, so the missing window alone has to give the null picture.
        QVERIFY(grabber.grab(XCB_WINDOW_NONE, QRect(0, 0, 10, 10)).isNull());
    }

private:
    /// Equal stripes of colour from the top down.
    class Stripes final : public QRasterWindow {
    public:
        explicit Stripes(QList<QColor> colours)
            : m_colours(std::move(colours))
        {
        }

    protected:
        void paintEvent(QPaintEvent *) override
        {
            QPainter p(this);
            const qsizetype count = m_colours.size();
            // The extra row covers what the integer divisions drop. With 768 rows and five
            // stripes, the starts are 0, 153, 307, 460 and 614 and each is 154 rows tall: the
            // third ends at 461, where the fourth paints over the surplus row, and the last ends
            // at 768.
            for (qsizetype i = 0; i < count; ++i)
                p.fillRect(QRect(0, int(i * height() / count), width(), int(height() / count) + 1), m_colours.at(i));
        }

    private:
        QList<QColor> m_colours;
    };
};

// Screens and raster windows need a QGuiApplication, so the tests run under one.
QUENLI_TEST_MAIN(QGuiApplication, TestDesktopCapture)

#include "main.moc"
