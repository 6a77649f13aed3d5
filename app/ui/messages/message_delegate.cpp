/*
 * Draws the rows of the message list and tells the view their heights, doing the costly work as
 * late and as seldom as it can. A row's height is a guess until its first paint or editor
 * placement lays it out; later paints reuse the layout, and from the second paint on a picture of
 * the whole row if it is small enough. Layouts and row pictures are held by message id and dropped
 * when the row, width or theme changes. The const methods fill and empty these caches, so the
 * order in which they are called matters.
 */
#include "ui/messages/message_delegate.h"

#include "config/theme_manager.h"
#include "ui/kit/avatar.h"
#include "ui/kit/bot_badge.h"
#include "ui/messages/message_list_model.h"
#include "ui/messages/row_glyphs.h"

#include <QAbstractItemView>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

namespace quenli::ui::messages {

namespace {

constexpr int kLoadingRowHeight = 40;
// A few screens of rows: more would only hold the documents of rows long scrolled past.
constexpr int kKeptLayouts = 150;
constexpr int kKeptAvatars = 64;
// Painted rows: about a screen of rows, enough for the rows a hover, a
// widget above them or a scroll paint again. A row larger than a third of it
// is painted each time instead.
constexpr int kPaintedBudgetKiB = 3 * 1024;
constexpr int kLargestPaintedKiB = kPaintedBudgetKiB / 3;
// Rows painted once, remembered until they are painted again.
constexpr qsizetype kRememberedDrawn = 512;
const QColor kBotTint(0x58, 0x65, 0xF2);
const QColor kPinAmber(0xFF, 0xC1, 0x07);

void paintPin(QPainter &p, const QRectF &at)
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(kPinAmber, 1.5));
    p.setBrush(kPinAmber);
    const QPointF head(at.center().x(), at.top() + at.height() * 0.35);
    p.drawEllipse(head, at.width() * 0.28, at.width() * 0.28);
    p.drawLine(head, QPointF(at.center().x(), at.bottom()));
    p.restore();
}

// The hovered and the plain look have separate keys, so a row the mouse has left finds its plain
// picture again.
QString paintedKey(const QString &id, bool hovered)
{
    return hovered ? id + QStringLiteral("\x1Fhovered") : id;
}

} // namespace

// The limits of the layout and avatar caches count entries, while that of the painted rows counts
// KiB, the cost given on insertion.
MessageDelegate::MessageDelegate(config::ThemeManager &theme, QWidget *view)
    : QStyledItemDelegate(view)
    , m_theme(theme)
    , m_view(view)
    , m_layouts(kKeptLayouts)
    , m_avatars(kKeptAvatars)
    , m_painted(kPaintedBudgetKiB)
{
    // Layouts are made with the theme and the pictures hold its colours, so neither outlives a
    // change.
    connect(&m_theme, &config::ThemeManager::themeChanged, this, &MessageDelegate::forgetAll);
}

// The old model is disconnected first, or its signals would go on dropping rows of the new one.
// Its layouts go too, since they are found by id and not by model.
void MessageDelegate::setModel(MessageListModel *model)
{
    if (m_model)
        disconnect(m_model, nullptr, this, nullptr);
    m_model = model;
    forgetAll();
    if (!m_model)
        return;
    connect(m_model, &QAbstractItemModel::dataChanged, this, [this](const QModelIndex &first, const QModelIndex &last) {
        // The view lays out again once for all of them.
        for (int row = first.row(); row <= last.row(); ++row)
            forget(m_model->index(row).data(MessageListModel::IdRole).toString());
    });
    connect(m_model, &QAbstractItemModel::modelReset, this, &MessageDelegate::forgetAll);
    // Taken before the removal, while the model can still tell the ids of the rows that go.
    connect(m_model, &QAbstractItemModel::rowsAboutToBeRemoved, this, [this](const QModelIndex &, int first, int last) {
        for (int row = first; row <= last; ++row)
            forget(m_model->index(row).data(MessageListModel::IdRole).toString());
    });
}

// Also the place where a resize is noticed: a width other than the last one empties what depends
// on it. Avatars stay, as their size does not follow the list. Without an item view the width is
// 600.
int MessageDelegate::width() const
{
    const auto *view = qobject_cast<QAbstractItemView *>(m_view.data());
    const int current = view ? view->viewport()->width() : 600;
    if (current != m_width) {
        m_width = current;
        m_layouts.clear();
        m_painted.clear();
        m_drawnOnce.clear();
        m_estimate = {};
    }
    return current;
}

// Both looks of the row go, whichever is showing. Avatars may serve other rows and stay.
void MessageDelegate::forget(const QString &id)
{
    m_layouts.remove(id);
    for (const bool hovered : { false, true }) {
        m_painted.remove(paintedKey(id, hovered));
        m_drawnOnce.remove(paintedKey(id, hovered));
    }
}

void MessageDelegate::forgetAll()
{
    m_layouts.clear();
    m_painted.clear();
    m_drawnOnce.clear();
    m_avatars.clear();
    m_estimate = {};
}

// Compares the view's font on each call, so a font change needs no signal. The label texts are
// prepared once per font, and pictures with letters in the old font are dropped.
const MessageDelegate::Fonts &MessageDelegate::fonts() const
{
    const QFont base = m_view ? m_view->font() : QFont();
    if (m_fonts && m_fonts->base == base)
        return *m_fonts;
    Fonts fonts;
    fonts.base = base;
    fonts.small = base;
    fonts.small.setPixelSize(12);
    QFont divider = base;
    divider.setPixelSize(11);
    divider.setWeight(QFont::DemiBold);
    fonts.dividerLabel = PaintedText(QStringLiteral("New Messages"), divider);
    fonts.replyArrow = PaintedText(QStringLiteral("\u21B3"), fonts.small);
    m_fonts = std::move(fonts);
    m_avatars.clear();
    m_painted.clear();
    m_drawnOnce.clear();
    return *m_fonts;
}

// The key holds what changes the result: name, picture, scale and width. A null image has a cache
// key of its own, so the letter circle shown before a picture arrives does not hide the picture
// later.
QPixmap MessageDelegate::avatarPixmap(
    const MessageRowModel &row, const QModelIndex &index, QSizeF size, const QPaintDevice *device) const
{
    const QImage picture = m_model->avatarPicture(index.row());
    const qreal scale = device ? device->devicePixelRatioF() : 1.0;
    const QString key = row.authorName + QChar(0x1F) + QString::number(picture.cacheKey()) + QChar(0x1F)
        + QString::number(scale) + QChar(0x1F) + QString::number(size.width());
    if (const QPixmap *held = m_avatars.object(key))
        return *held;
    // The letter circle or the cropped picture, painted once for every row of the author.
    auto pixmap = std::make_unique<QPixmap>((size * scale).toSize());
    pixmap->setDevicePixelRatio(scale);
    pixmap->fill(Qt::transparent);
    {
        // The block ends the painter before the pixmap is copied below; copying one that is still
        // being painted on would duplicate its pixels.
        QPainter p(pixmap.get());
        p.setFont(fonts().base);
        kit::AvatarModel avatar;
        avatar.name = row.authorName;
        avatar.path = row.avatarPath;
        kit::paintAvatar(p, QRectF(QPointF(0, 0), size), avatar, m_theme.current(), picture);
    }
    // Copied before the insertion, after which the cache owns the object and may delete it. The
    // copy shares the pixels.
    const QPixmap painted = *pixmap;
    m_avatars.insert(key, pixmap.release());
    return painted;
}

// Asks for no repaint: the row changes its look when it is next painted.
void MessageDelegate::setHoveredRow(const QString &id)
{
    m_hovered = id;
}

// Returns nullptr without a model, for an invalid index or for a row the model does not hold yet;
// callers then show a loading row. The result is shared, so it stays valid for its user even if
// the cache drops it meanwhile.
std::shared_ptr<const RowLayout> MessageDelegate::layoutFor(const QModelIndex &index) const
{
    if (!m_model || !index.isValid())
        return nullptr;
    const auto row = m_model->rowAt(index.row());
    if (!row)
        return nullptr;
    // Has to come before the look into the cache: a changed width empties it, and a layout for the
    // old width would otherwise be returned.
    const int currentWidth = width();
    if (auto *held = m_layouts.object(row->id))
        return *held;
    QFont base = m_view ? m_view->font() : QFont();
    const RowStyle style { base, m_theme.current() };
    auto layout
        = std::make_shared<const RowLayout>(layoutRow(*row, m_model->shownOf(index.row()), currentWidth, style));
    // The cache owns just this pointer, so an eviction gives up one reference and not the layout
    // itself.
    m_layouts.insert(row->id, new std::shared_ptr<const RowLayout>(layout));
    return layout;
}

// Gives the true height for rows already laid out and a guess for the others. A view asks this for
// rows far out of sight, and laying them all out would build documents nobody sees.
QSize MessageDelegate::sizeHint(const QStyleOptionViewItem &, const QModelIndex &index) const
{
    const int currentWidth = width();
    if (const auto held = m_model ? m_model->rowAt(index.row()) : nullptr; held && m_layouts.contains(held->id))
        return { currentWidth, measuredHeight(index) };
    return { currentWidth, guessedHeight(index) };
}

int MessageDelegate::guessedHeight(const QModelIndex &index) const
{
    const RowShape *row = m_model ? m_model->shapeAt(index.row()) : nullptr;
    if (!row)
        return kLoadingRowHeight;
    const int currentWidth = width();
    // The estimate is made once per width and shared by the rows.
    if (m_estimate.width != currentWidth)
        m_estimate = textEstimateFor(currentWidth, { m_view ? m_view->font() : QFont(), m_theme.current() });
    return estimatedRowHeight(*row, m_estimate);
}

// Lays the row out if that has not happened yet, so it costs far more than a guess on the first
// call.
int MessageDelegate::measuredHeight(const QModelIndex &index) const
{
    const auto layout = layoutFor(index);
    return layout ? layout->height : kLoadingRowHeight;
}

// Without a factory or a loaded row there is no editor.
QWidget *MessageDelegate::createEditor(QWidget *parent, const QStyleOptionViewItem &, const QModelIndex &index) const
{
    if (!m_editorFactory || !m_model || !m_model->rowAt(index.row()))
        return nullptr;
    return m_editorFactory(parent, m_model->rowAt(index.row())->id);
}

// The layout gives the editor's place relative to the row, and option.rect moves it into the view.
// A place of (60, 30) in a row at (0, 200) becomes (60, 230). An editor without a place in the
// layout is hidden.
void MessageDelegate::updateEditorGeometry(
    QWidget *editor, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const auto layout = layoutFor(index);
    if (!layout || !layout->editor) {
        editor->hide();
        return;
    }
    editor->setGeometry(layout->editor->translated(option.rect.topLeft()).toRect());
}

// A row takes one of three ways: a ring while it is not loaded, its held picture, or direct
// painting when paintedRow gives none.
void MessageDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const config::Theme &theme = m_theme.current();
    const auto layout = layoutFor(index);
    if (!layout) {
        painter->fillRect(option.rect, theme.pageBackground);
        paintRing(*painter, QRectF(option.rect).center(), 10, theme.extension.accent);
        return;
    }
    const qreal scale = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
    const QPixmap painted = paintedRow(option.rect, index, *layout, scale);
    // The row's whole rect is painted, the page under it too: the list fills only what no row covers.
    const int covered = painted.isNull() ? 0 : int(painted.deviceIndependentSize().height());
    // The view's rect may still have the guessed height. A picture 80 high in a rect of 100 leaves
    // 20 to fill at the bottom; without a picture the whole rect is filled, as paintMessage draws
    // no page background.
    if (covered < option.rect.height())
        painter->fillRect(option.rect.adjusted(0, covered, 0, 0), theme.pageBackground);
    if (!painted.isNull()) {
        painter->drawPixmap(option.rect.topLeft(), painted);
        return;
    }
    painter->save();
    // paintMessage draws from the row's own corner at (0, 0), which suits a picture; here the
    // painter is moved instead.
    painter->translate(option.rect.topLeft());
    paintMessage(*painter, option.rect, index, *layout);
    painter->restore();
}

// A null result means the caller paints the row itself: the row is empty, too large to hold, or
// drawn for the first time in this look.
QPixmap MessageDelegate::paintedRow(
    const QRect &rect, const QModelIndex &index, const RowLayout &layout, qreal scale) const
{
    const auto held = m_model->rowAt(index.row());
    const MessageRowModel &row = *held;
    const QString key = paintedKey(row.id, m_hovered == row.id);
    const QSize size(rect.width(), layout.height);
    if (const QPixmap *held = m_painted.object(key)) {
        // A picture made for another scale, such as that of a second screen, or for another size
        // is dropped and not stretched.
        if (held->devicePixelRatio() == scale && held->deviceIndependentSize().toSize() == size)
            return *held;
        m_painted.remove(key);
    }
    const QSize pixels = (QSizeF(size) * scale).toSize();
    // Four bytes a pixel, and one more so that no picture counts as free. At a width of 800 and
    // scale 1 a row of 327 costs 1022 KiB and is held, one of 328 costs 1026 and is not; at scale
    // 2 the limit is a height of 81.
    const qint64 kib = qint64(pixels.width()) * pixels.height() * 4 / 1024 + 1;
    if (pixels.isEmpty() || kib > kLargestPaintedKiB)
        return {};
    // Kept from its second paint on: a row painted once (a new message at the
    // end of a list followed at the bottom, which then only moves) costs no picture.
    if (!m_drawnOnce.contains(key)) {
        // Emptied as a whole when full. The price is one more direct paint for the rows it held.
        if (m_drawnOnce.size() >= kRememberedDrawn)
            m_drawnOnce.clear();
        m_drawnOnce.insert(key);
        return {};
    }
    // The picture takes over from here. If it is evicted later, the row again needs one direct
    // paint before it is held.
    m_drawnOnce.remove(key);
    auto pixmap = std::make_unique<QPixmap>(pixels);
    pixmap->setDevicePixelRatio(scale);
    // Opaque, so it is copied onto the page rather than blended.
    pixmap->fill(m_theme.current().pageBackground);
    {
        // Begun as a painter on the list itself would be.
        QPainter p(pixmap.get());
        if (m_view) {
            p.setFont(m_view->font());
            p.setPen(m_view->palette().color(m_view->foregroundRole()));
        }
        paintMessage(p, rect, index, layout);
    }
    const QPixmap painted = *pixmap;
    m_painted.insert(key, pixmap.release(), kib);
    return painted;
}

// Serves both the picture and the direct paint. It works in row coordinates, takes just the width
// from `rect`, and expects the page background to be there already. Later steps draw over earlier
// ones, so the washes come first.
void MessageDelegate::paintMessage(
    QPainter &p, const QRect &rect, const QModelIndex &index, const RowLayout &layout) const
{
    const config::Theme &theme = m_theme.current();
    const auto held = m_model->rowAt(index.row());
    const MessageRowModel &row = *held;
    const Fonts &fonts = this->fonts();
    // The divider stays outside the frame, and so free of washes: with a divider ending at 24 in a
    // row of 100, the frame runs from 24 to 100.
    const QRectF frame(0, layout.divider ? layout.divider->bottom() : 0, rect.width(),
        layout.height - (layout.divider ? layout.divider->bottom() : 0));
    p.setRenderHint(QPainter::Antialiasing);

    // Frame: pinned rows get an amber edge over a faint amber wash.
    if (row.pinned) {
        QLinearGradient wash(frame.topLeft(), frame.topRight());
        wash.setColorAt(0, config::withOpacity(kPinAmber, 0.08));
        wash.setColorAt(1, config::withOpacity(kPinAmber, 0.0));
        p.fillRect(frame, wash);
    }
    // The hover tint replaces the bot tint, so the two never add up; either lies over the wash of
    // a pinned row.
    if (m_hovered == row.id)
        p.fillRect(frame, config::withOpacity(theme.extension.mutedForeground, 0.05));
    else if (row.bot)
        p.fillRect(frame, config::withOpacity(kBotTint, 0.03));
    // Drawn after the tints, which would otherwise dull the strip.
    if (row.pinned)
        p.fillRect(QRectF(frame.left(), frame.top(), 3, frame.height()), kPinAmber);

    if (layout.divider) {
        const QRectF at = *layout.divider;
        // Leaves 8 free on each side of the label. With a label of 80 the gap is 96, and the lines
        // stop 48 to the left and right of the centre.
        const double textWidth = fonts.dividerLabel.size().width() + 16;
        const double middle = at.center().y();
        p.setPen(QPen(theme.extension.accent, 1));
        p.drawLine(QPointF(at.left(), middle), QPointF(at.center().x() - textWidth / 2, middle));
        p.drawLine(QPointF(at.center().x() + textWidth / 2, middle), QPointF(at.right(), middle));
        fonts.dividerLabel.paint(p, at, Qt::AlignCenter, *m_glyphs);
    }

    // The avatar stands for the whole header: a layout without one draws no name, badge, time or
    // pin.
    if (layout.avatar) {
        // The device is that of the painter in hand, so an avatar drawn into a row picture is made
        // at the picture's scale.
        p.drawPixmap(layout.avatar->topLeft(), avatarPixmap(row, index, layout.avatar->size(), p.device()));
        p.setPen(row.nameColor.value_or(theme.extension.accent));
        layout.nameText.paint(p, layout.name, Qt::AlignLeft | Qt::AlignVCenter, *m_glyphs);
        if (layout.badge)
            kit::paintBotBadge(p, *layout.badge, fonts.base);
        p.setPen(theme.extension.mutedForeground);
        layout.timeText.paint(p, layout.time, Qt::AlignLeft | Qt::AlignVCenter, *m_glyphs);
        if (layout.pin)
            paintPin(p, *layout.pin);
    }

    // The author and the text follow one another on a single line, with x moving along. Should the
    // author take up the whole width, the text gets a width of 0 and not a negative one.
    if (layout.reply && row.reply) {
        const QRectF at = *layout.reply;
        p.fillRect(QRectF(at.left(), at.top() + 2, 2, at.height() - 4), theme.extension.mutedForeground);
        p.setPen(theme.extension.mutedForeground);
        const QRectF icon(at.left() + 8, at.top(), 16, at.height());
        fonts.replyArrow.paint(p, icon, Qt::AlignCenter, *m_glyphs);
        double x = icon.right() + 4;
        layout.replyAuthor.paint(
            p, QRectF(x, at.top(), layout.replyAuthorWidth, at.height()), Qt::AlignLeft | Qt::AlignVCenter, *m_glyphs);
        x += layout.replyAuthorWidth;
        layout.replyText.paint(p, QRectF(x, at.top(), std::max(0.0, at.right() - x), at.height()),
            Qt::AlignLeft | Qt::AlignVCenter, *m_glyphs);
    }

    p.setPen(theme.onSurface);
    for (const RowLayout::Text &text : layout.texts)
        text.text.paint(p, text.rect.topLeft(), *m_glyphs);

    const QFont &base = fonts.base;
    // The position in the layout is also the one the model is asked for, so the layout has to keep
    // the model's order; the same holds for the attachments below. The model is asked for an image
    // only when the card shows one.
    for (qsizetype i = 0; i < layout.embeds.size(); ++i) {
        const EmbedCardLayout &card = layout.embeds.at(i);
        const QImage image = card.imageShown.state == EmbedImageShown::State::Image
            ? m_model->embedImage(index.row(), int(i))
            : QImage();
        paintEmbedCard(p, card, image, base, theme);
    }
    for (const InviteCardLayout &card : layout.invites)
        paintInviteCard(p, card, base, theme);

    for (qsizetype i = 0; i < layout.attachments.size(); ++i) {
        const RowLayout::Attachment &attachment = layout.attachments.at(i);
        QPainterPath rounded;
        rounded.addRoundedRect(attachment.rect, 8, 8);
        switch (attachment.shown.state) {
        case AttachmentShown::State::Image: {
            const QImage image = m_model->attachmentImage(index.row(), int(i));
            // The rounded clip has to be undone here, or it would cut off whatever is drawn after
            // this image.
            p.save();
            p.setClipPath(rounded);
            p.setRenderHint(QPainter::SmoothPixmapTransform);
            if (!image.isNull())
                p.drawImage(attachment.rect, image);
            p.restore();
            break;
        }
        case AttachmentShown::State::Failed: {
            p.fillPath(rounded, config::withOpacity(theme.extension.mutedForeground, 0.15));
            p.setFont(fonts.small);
            p.setPen(theme.extension.mutedForeground);
            // Wrapping anywhere lets a long file name without spaces break inside the box.
            p.drawText(
                attachment.rect.adjusted(8, 8, -8, -8), Qt::AlignCenter | Qt::TextWrapAnywhere, attachment.fileName);
            break;
        }
        case AttachmentShown::State::Placeholder:
            p.fillPath(rounded, config::withOpacity(theme.extension.mutedForeground, 0.1));
            paintRing(p, attachment.rect.center(), 12, theme.extension.accent);
            break;
        }
    }

    // The pen is set twice, for the outline and then for the label. One's own chip has an outline
    // in the accent colour and twice the fill of the others, 0.2 against 0.1.
    for (const RowLayout::Chip &chip : layout.chips) {
        const QColor tint = chip.chip.mine ? theme.extension.accent : theme.extension.mutedForeground;
        p.setPen(chip.chip.mine ? QPen(tint, 1) : Qt::NoPen);
        p.setBrush(config::withOpacity(tint, chip.chip.mine ? 0.2 : 0.1));
        p.drawRoundedRect(chip.rect.adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
        p.setPen(chip.chip.mine ? theme.extension.accent : theme.extension.mutedForeground);
        chip.label.paint(p, chip.rect, Qt::AlignCenter, *m_glyphs);
    }
}

} // namespace quenli::ui::messages
