#include "media/x11_desktop_capturer.h"
#include "support/coro_test.h"
#include "support/test_main.h"

#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QRasterWindow>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>

using quenli::media::DesktopSource;
using quenli::media::X11DesktopCapturer;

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
        QVERIFY(first.thumbnail.startsWith("\x89PNG"));
        const QImage thumbnail = QImage::fromData(first.thumbnail, "PNG");
        QVERIFY(!thumbnail.isNull());
        QVERIFY(thumbnail.width() <= X11DesktopCapturer::kThumbnailWidth);
        // Without a window manager there is no client list, so no windows.
        QCOMPARE(quenli::testing::runTask(capturer.getSources({ DesktopSource::Kind::Window })).size(), 0);

        // A refresh of an unchanged display adds and removes nothing.
        QSignalSpy added(&capturer, &X11DesktopCapturer::sourceAdded);
        QSignalSpy removed(&capturer, &X11DesktopCapturer::sourceRemoved);
        quenli::testing::runTask(capturer.updateSources({ DesktopSource::Kind::Screen }));
        QCOMPARE(added.size(), 0);
        QCOMPARE(removed.size(), 0);
    }

    void aThumbnailShowsTheWholeScreenInOrder()
    {
        // The screen is read a few rows at a time: every band, the short last
        // one too (the display's height is no multiple of a band), in its place.
        if (QGuiApplication::platformName() != QLatin1String("xcb"))
            QSKIP("needs an X11 display");
        const QList<QColor> stripes { Qt::red, Qt::green, Qt::blue, Qt::yellow, Qt::magenta };
        Stripes window(stripes);
        window.setGeometry(QGuiApplication::primaryScreen()->geometry());
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QTest::qWait(100);
        X11DesktopCapturer capturer;
        const QList<DesktopSource> screens
            = quenli::testing::runTask(capturer.getSources({ DesktopSource::Kind::Screen }));
        QVERIFY(!screens.isEmpty());
        const QImage thumbnail = QImage::fromData(screens.first().thumbnail, "PNG");
        QVERIFY(!thumbnail.isNull());
        for (qsizetype i = 0; i < stripes.size(); ++i) {
            const int middle = int((2 * i + 1) * thumbnail.height() / (2 * stripes.size()));
            QCOMPARE(thumbnail.pixelColor(thumbnail.width() / 2, middle), stripes.at(i));
        }
        QCOMPARE(thumbnail.pixelColor(thumbnail.width() / 2, thumbnail.height() - 1), stripes.last());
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
            for (qsizetype i = 0; i < count; ++i)
                p.fillRect(QRect(0, int(i * height() / count), width(), int(height() / count) + 1), m_colours.at(i));
        }

    private:
        QList<QColor> m_colours;
    };
};

QUENLI_TEST_MAIN(QGuiApplication, TestDesktopCapture)

#include "main.moc"
