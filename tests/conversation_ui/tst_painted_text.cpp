#include "tst_painted_text.h"

#include "config/theme.h"
#include "ui/messages/painted_text.h"
#include "ui/messages/row_layout.h"
#include "utils/markup.h"

#include <QAbstractTextDocumentLayout>
#include <QImage>
#include <QPainter>
#include <QTest>
#include <QTextBlock>
#include <QTextLayout>

using namespace quenli;
using ui::messages::PaintedText;
using namespace Qt::StringLiterals;

namespace {

QImage blank(QSize size)
{
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    return image;
}

} // namespace

void TestPaintedText::drawsWhatTheDocumentDraws_data()
{
    QTest::addColumn<QString>("markup");
    QTest::addColumn<int>("width");

    QTest::newRow("plain") << u"sounds good, see you all at ten"_s << 400;
    QTest::newRow("styles and code") << u"the build is **green**, *mostly*, ~~old~~ new and `flaky` again"_s << 400;
    QTest::newRow("link and mention") << u"see https://example.org/issues/1234 @bob said so"_s << 400;
    QTest::newRow("blocks") << u"# Release notes\n- faster start\n- *smaller* memory use\n\nthanks"_s << 400;
    QTest::newRow("wrapped words") << u"Lorem ipsum dolor sit amet, consectetur adipiscing elit, sed do eiusmod "
                                      u"tempor incididunt ut labore et dolore magna aliqua **ut enim**"_s
                                   << 180;
    QTest::newRow("token broken anywhere") << u"https://example.org/"_s + QString(120, u'x') << 200;
}

void TestPaintedText::drawsWhatTheDocumentDraws()
{
    QFETCH(QString, markup);
    QFETCH(int, width);
    const config::Theme theme = config::buildDarkTheme();
    models::User bob;
    bob.id = u"ub"_s;
    bob.username = u"bob"_s;
    bob.displayName = u"Bob"_s;
    const QFont base;
    const auto document
        = ui::messages::markupDocument(utils::parseMarkup(markup, { { bob.username, bob } }, 15), 15, base, theme);
    document->setTextWidth(width);
    const QSize size(width + 20, int(document->size().height()) + 20);

    QImage expected = blank(size);
    {
        QPainter p(&expected);
        p.setRenderHint(QPainter::Antialiasing);
        p.translate(10, 10);
        QAbstractTextDocumentLayout::PaintContext context;
        context.palette.setColor(QPalette::Text, theme.onSurface);
        document->documentLayout()->draw(&p, context);
    }
    const PaintedText text(*document);
    QImage painted = blank(size);
    {
        QPainter p(&painted);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(theme.onSurface);
        text.paint(p, QPointF(10, 10));
    }
    QCOMPARE(painted, expected);
    int lines = 0;
    for (QTextBlock block = document->begin(); block.isValid(); block = block.next())
        lines += block.layout()->lineCount();
    QCOMPARE(text.lineCount(), lines);
    QCOMPARE(text.size().height(), document->size().height());
    QVERIFY(text.size().width() <= width + 0.5);
}

void TestPaintedText::placesOneLineAsDrawTextDoes()
{
    QFont font;
    font.setPixelSize(14);
    font.setWeight(QFont::DemiBold);
    const QString name = u"Alice Liddell"_s;
    const PaintedText text(name, font);
    QCOMPARE(text.lineCount(), 1);
    const QRectF box(6.5, 3, 160, 20);
    for (const Qt::Alignment alignment : { Qt::AlignLeft | Qt::AlignVCenter, Qt::Alignment(Qt::AlignCenter) }) {
        QImage expected = blank({ 180, 30 });
        {
            QPainter p(&expected);
            p.setFont(font);
            p.setPen(Qt::darkBlue);
            p.drawText(box, int(alignment), name);
        }
        QImage painted = blank({ 180, 30 });
        {
            QPainter p(&painted);
            p.setPen(Qt::darkBlue);
            text.paint(p, box, alignment);
        }
        QCOMPARE(painted, expected);
    }
}
