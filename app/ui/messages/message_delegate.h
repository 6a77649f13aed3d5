#pragma once

#include "ui/messages/glyph_sprites.h"
#include "ui/messages/row_layout.h"

#include <QCache>
#include <QHash>
#include <QPixmap>
#include <QPointer>
#include <QSet>
#include <QStyledItemDelegate>

#include <functional>
#include <memory>
#include <optional>

namespace quenli::config {
class ThemeManager;
}

namespace quenli::ui::messages {

class MessageListModel;

/// Paints message rows from their layouts. Layouts are kept for the rows
/// recently painted, per width; a row's layout goes when its data changes,
/// all of them when the theme or width does. A row not yet measured gets a
/// guessed height, so a long list is laid out without measuring every row;
/// the view keeps the heights and measures the rows it shows.
///
/// A row painted a second time unchanged (a hover moving on, a widget above
/// it, a scroll uncovering the rest of it) is kept as a picture, within a
/// memory budget, and dropped whenever its layout is: from then on it is
/// copied instead of drawn glyph by glyph.
class MessageDelegate final : public QStyledItemDelegate {
    Q_OBJECT
public:
    MessageDelegate(config::ThemeManager &theme, QWidget *view);

    void setModel(MessageListModel *model);

    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;

    /// Makes the edit field of a row being edited.
    using EditorFactory = std::function<QWidget *(QWidget *parent, const QString &messageId)>;
    void setEditorFactory(EditorFactory factory) { m_editorFactory = std::move(factory); }
    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    void updateEditorGeometry(
        QWidget *editor, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    // The edit field keeps what was typed; saving goes through the row's actions.
    void setEditorData(QWidget *, const QModelIndex &) const override { }
    void setModelData(QWidget *, QAbstractItemModel *, const QModelIndex &) const override { }

    /// The layout of a message row at the view's width (null for the loading row).
    std::shared_ptr<const RowLayout> layoutFor(const QModelIndex &index) const;
    /// A cheap guess at a row's height, for rows not yet shown.
    int guessedHeight(const QModelIndex &index) const;
    /// The row's height as laid out.
    int measuredHeight(const QModelIndex &index) const;
    /// The row being hovered, painted with the hover background.
    void setHoveredRow(const QString &id);

private:
    /// The fonts rows are painted with, made once for the view's font.
    struct Fonts {
        QFont base;
        QFont small;
        /// "New Messages" and the reply arrow, shaped once for every row.
        PaintedText dividerLabel;
        PaintedText replyArrow;
    };
    const Fonts &fonts() const;
    QPixmap avatarPixmap(
        const MessageRowModel &row, const QModelIndex &index, QSizeF size, const QPaintDevice *device) const;
    int width() const;
    void forget(const QString &id);
    void forgetAll();
    void paintMessage(QPainter &p, const QRect &rect, const QModelIndex &index, const RowLayout &layout) const;
    /// The row painted over the page's background, kept or painted now;
    /// null when a row this large is not kept.
    QPixmap paintedRow(const QRect &rect, const QModelIndex &index, const RowLayout &layout, qreal scale) const;

    config::ThemeManager &m_theme;
    QPointer<QWidget> m_view;
    QPointer<MessageListModel> m_model;
    mutable QCache<QString, std::shared_ptr<const RowLayout>> m_layouts;
    /// Painted avatars by name, picture, scale and size.
    mutable QCache<QString, QPixmap> m_avatars;
    /// Painted rows by id (hovered ones under a key of their own), costed in KiB.
    mutable QCache<QString, QPixmap> m_painted;
    mutable QSet<QString> m_drawnOnce;
    mutable std::optional<Fonts> m_fonts;
    mutable TextEstimate m_estimate;
    /// Draws the rows' text.
    std::shared_ptr<GlyphSprites> m_glyphs = GlyphSprites::shared();
    mutable int m_width = -1;
    QString m_hovered;
    EditorFactory m_editorFactory;
};

} // namespace quenli::ui::messages
