#include "media/x11_desktop_capturer.h"
#include "support/coro_test.h"
#include "support/test_main.h"

#include <QGuiApplication>
#include <QImage>
#include <QScreen>
#include <QSignalSpy>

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
};

QUENLI_TEST_MAIN(QGuiApplication, TestDesktopCapture)

#include "main.moc"
