/*
 * Shows attachments as a row of square tiles that scrolls sideways, each with its picture or else
 * a page icon and its name. setTiles() replaces the whole row and binds each new tile to its
 * index. A click on a tile's close button passes that index to the strip's callback; the strip
 * removes nothing by itself, so its owner has to call setTiles() again with the new list. Tiles
 * read the theme while painting, so a theme change needs no more than a repaint.
 */
#include "ui/messages/attachment_strip.h"

#include "config/theme_manager.h"
#include "ui/kit/text_styles.h"

#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>
#include <QTextLayout>

namespace quenli::ui::messages {

namespace {

constexpr int kTile = 80;
constexpr int kGap = 8;
constexpr int kClose = 20;
constexpr int kScrollBar = 6;

/// Up to two lines of `text` within `width`, the second cut with an ellipsis.
QStringList twoLines(const QString &text, const QFont &font, int width)
{
    const QFontMetrics metrics(font);
    QTextLayout layout(text, font);
    QTextOption option;
    // Breaks between words where it can and inside a word where it must, so a long file name
    // without spaces still fits.
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    QStringList lines;
    QTextLine first = layout.createLine();
    if (first.isValid()) {
        first.setLineWidth(width);
        lines.append(text.mid(first.textStart(), first.textLength()));
        // Whatever follows the first line is treated as one string and cut to the width, however
        // many lines it would have filled.
        if (first.textStart() + first.textLength() < text.size())
            lines.append(metrics.elidedText(text.mid(first.textStart() + first.textLength()), Qt::ElideRight, width));
    }
    layout.endLayout();
    return lines;
}

class AttachmentTile final : public QWidget {
public:
    AttachmentTile(
        config::ThemeManager &theme, AttachmentTileModel model, std::function<void()> onRemove, QWidget *parent)
        : QWidget(parent)
        , m_theme(theme)
        , m_model(std::move(model))
        , m_onRemove(std::move(onRemove))
    {
        setFixedSize(kTile, kTile);
        setToolTip(kit::plainToolTip(m_model.name));
        setAccessibleName(m_model.name);
    }

    // Used by both the painting and the click test, so the two agree. On a tile 80 wide the button
    // starts at x = 56 and ends 4 pixels before the edge.
    QRect closeRect() const { return { width() - kClose - 4, 4, kClose, kClose }; }

protected:
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        // Calling an empty std::function throws, hence the last test.
        if (event->button() == Qt::LeftButton && closeRect().contains(event->position().toPoint()) && m_onRemove)
            m_onRemove();
    }

    void paintEvent(QPaintEvent *) override
    {
        const auto &theme = m_theme.current();
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        QPainterPath box;
        box.addRoundedRect(QRectF(rect()), 8, 8);
        p.fillPath(box, config::withOpacity(theme.extension.mutedForeground, 0.12));
        if (!m_model.picture.isNull()) {
            // Cropped to fill the square.
            const QSize source = m_model.picture.size();
            // The largest centred square of the picture: 300 x 200 gives a side of 200 starting at
            // (50, 0), which is then scaled to the tile.
            const int side = std::min(source.width(), source.height());
            const QRect crop((source.width() - side) / 2, (source.height() - side) / 2, side, side);
            // The clip rounds the picture's corners; restoring lifts it again before the close
            // button is drawn.
            p.save();
            p.setClipPath(box);
            p.drawImage(QRectF(rect()), m_model.picture, QRectF(crop));
            p.restore();
        } else {
            // The icon spans x 30 to 50 and y 12 to 36, which leaves the space from y = 42 for the
            // name. Its path cuts 6 pixels off the top right corner.
            const QRectF page(kTile / 2.0 - 10, 12, 20, 24);
            QPen pen(theme.extension.mutedForeground, 1.5);
            p.setPen(pen);
            QPainterPath icon;
            icon.moveTo(page.left(), page.top());
            icon.lineTo(page.right() - 6, page.top());
            icon.lineTo(page.right(), page.top() + 6);
            icon.lineTo(page.right(), page.bottom());
            icon.lineTo(page.left(), page.bottom());
            icon.closeSubpath();
            p.drawPath(icon);
            const QFont font = kit::fontFor(kit::TextRole::Tiny, this->font());
            p.setFont(font);
            p.setPen(kit::textColor(kit::TextColor::Normal, theme));
            const QFontMetrics metrics(font);
            int y = 42;
            for (const QString &line : twoLines(m_model.name, font, kTile - 8)) {
                p.drawText(QRect(4, y, kTile - 8, metrics.height()), Qt::AlignHCenter | Qt::AlignVCenter, line);
                y += metrics.height();
            }
        }
        const QRectF close = closeRect();
        p.setPen(Qt::NoPen);
        // Fixed colours instead of the theme's: the button may lie over a picture of any colour.
        p.setBrush(QColor(0, 0, 0, 170));
        p.drawEllipse(close);
        p.setPen(QPen(Qt::white, 1.6, Qt::SolidLine, Qt::RoundCap));
        const QRectF cross = close.adjusted(6, 6, -6, -6);
        p.drawLine(cross.topLeft(), cross.bottomRight());
        p.drawLine(cross.topRight(), cross.bottomLeft());
    }

private:
    config::ThemeManager &m_theme;
    AttachmentTileModel m_model;
    std::function<void()> m_onRemove;
};

} // namespace

AttachmentStrip::AttachmentStrip(config::ThemeManager &theme, std::function<void(int)> onRemove, QWidget *parent)
    : QScrollArea(parent)
    , m_theme(theme)
    , m_onRemove(std::move(onRemove))
    , m_row(new QWidget)
{
    setObjectName(QStringLiteral("composer.attachments"));
    setFrameShape(QFrame::NoFrame);
    setFocusPolicy(Qt::NoFocus);
    // Room for the scroll bar is always kept below the tiles (80 + 6 + 2 = 88), so the strip's
    // height does not change when the bar appears.
    setFixedHeight(kTile + kScrollBar + 2);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    horizontalScrollBar()->setFixedHeight(kScrollBar);
    // The row keeps the size that setTiles() gives it; a resizable one would be fitted to the
    // viewport.
    setWidgetResizable(false);
    // The page shows through between the tiles.
    QPalette clear = palette();
    clear.setColor(QPalette::Base, Qt::transparent);
    clear.setColor(QPalette::Window, Qt::transparent);
    setPalette(clear);
    m_row->setAutoFillBackground(false);
    setWidget(m_row);
    viewport()->setPalette(clear);
    viewport()->setAutoFillBackground(false);
    connect(&theme, &config::ThemeManager::themeChanged, this, [this] {
        for (QWidget *tile : m_tiles)
            tile->update();
    });
}

void AttachmentStrip::setTiles(const QList<AttachmentTileModel> &tiles)
{
    // A tile's own close click leads here: it goes once its event is handled.
    for (QWidget *old : std::as_const(m_tiles)) {
        old->hide();
        // An old tile lives on until the event loop deletes it. Without its name, a search by
        // object name finds the new tile of that index instead.
        old->setObjectName(QString());
        old->deleteLater();
    }
    m_tiles.clear();
    for (int i = 0; i < tiles.size(); ++i) {
        // The captured index holds for the tile's whole life, since any change of the list builds
        // every tile anew.
        auto *tile = new AttachmentTile(
            m_theme, tiles.at(i),
            [this, i] {
                if (m_onRemove)
                    m_onRemove(i);
            },
            m_row);
        tile->setObjectName(QStringLiteral("composer.attachment.%1").arg(i));
        tile->move(i * (kTile + kGap), 0);
        // Children added to a parent that is already visible stay hidden until they are shown.
        tile->show();
        m_tiles.append(tile);
    }
    const int count = int(tiles.size());
    // Gaps stand only between tiles: three take 3 * 80 + 2 * 8 = 256 pixels. Without its own case,
    // an empty list would give a width of -8.
    m_row->resize(count == 0 ? 0 : count * kTile + (count - 1) * kGap, kTile);
}

QWidget *AttachmentStrip::tile(int index) const
{
    // Gives null for an index out of range.
    return m_tiles.value(index);
}

} // namespace quenli::ui::messages
