/*
 * Lists a server's roles in three groups: read-only ones above the viewer, a draggable column of
 * manageable ones, and the default ones. setModel is the single entry for data; it reuses existing
 * tiles by role id, creates or drops the rest and puts them in model order. Tiles paint themselves
 * and report clicks, while the reorderable column reports taps and drops for its rows. Every
 * request goes out through the owner's callbacks with a role id or indexes, and the list itself
 * changes only when a new model arrives.
 */
#include "ui/server_settings/roles_section.h"

#include "config/theme_manager.h"
#include "ui/kit/dialog_button.h"
#include "ui/kit/reorderable_column.h"
#include "ui/kit/text_styles.h"

#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QToolButton>
#include <QVBoxLayout>

namespace quenli::ui::server_settings {

namespace {

/// The delete button: the delete glyph at 18 pixels in the error colour.
class DeleteButton final : public QToolButton {
public:
    DeleteButton(config::ThemeManager &theme, QWidget *parent)
        : QToolButton(parent)
        , m_theme(theme)
    {
        setToolTip(QStringLiteral("Delete"));
        setCursor(Qt::PointingHandCursor);
        // Makes Qt repaint when the pointer enters or leaves, which the underMouse() test in
        // paintEvent relies on.
        setAttribute(Qt::WA_Hover);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        if (underMouse()) {
            p.setRenderHint(QPainter::Antialiasing);
            p.setPen(Qt::NoPen);
            p.setBrush(config::withOpacity(m_theme.current().error, 0.12));
            p.drawEllipse(QRectF(rect()).adjusted(2, 2, -2, -2));
        }
        kit::paintNavGlyph(p, kit::NavGlyph::Trash, QRectF((width() - 18) / 2.0, (height() - 18) / 2.0, 18, 18),
            m_theme.current().error);
    }

private:
    config::ThemeManager &m_theme;
};

} // namespace

RoleTile::RoleTile(config::ThemeManager &theme, Kind kind, QWidget *parent)
    : QWidget(parent)
    , m_theme(theme)
    , m_kind(kind)
{
    setAttribute(Qt::WA_Hover);
    if (kind != Kind::ReadOnly)
        setCursor(Qt::PointingHandCursor);
    // The delete button is the only child widget, and the stretch pushes it to the right edge; the
    // handle, dot, name and tag are painted.
    if (kind == Kind::Manageable) {
        m_delete = new DeleteButton(theme, this);
        m_delete->setFixedSize(32, 32);
        auto *row = new QHBoxLayout(this);
        row->setContentsMargins(0, 0, 8, 0);
        row->addStretch(1);
        row->addWidget(m_delete, 0, Qt::AlignVCenter);
        connect(m_delete, &QAbstractButton::clicked, this, &RoleTile::deleteRequested);
    }
    connect(&m_theme, &config::ThemeManager::themeChanged, this, qOverload<>(&QWidget::update));
}

void RoleTile::setRole(const RoleRowModel &role)
{
    m_role = role;
    // The names contain the role id, so they are set again with each role rather than once in the
    // constructor.
    setObjectName(QStringLiteral("roles.tile.") + role.id);
    if (m_delete)
        m_delete->setObjectName(QStringLiteral("roles.delete.") + role.id);
    update();
}

QSize RoleTile::sizeHint() const
{
    return { 320, 44 };
}

void RoleTile::mouseReleaseEvent(QMouseEvent *event)
{
    // Only default tiles report taps themselves. Taps on manageable rows come from the reorderable
    // column, and read-only tiles have none. Releasing outside the tile cancels the tap.
    if (m_kind == Kind::Default && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        emit tapped();
}

void RoleTile::paintEvent(QPaintEvent *)
{
    const config::Theme &theme = m_theme.current();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (m_kind != Kind::ReadOnly && underMouse())
        p.fillRect(rect(), config::withOpacity(theme.extension.mutedForeground, 0.08));
    const QColor muted = theme.extension.mutedForeground;
    double x = 16;
    if (m_kind == Kind::Manageable) {
        kit::paintNavGlyph(p, kit::NavGlyph::DragHandle, QRectF(12, (height() - 18) / 2.0, 18, 18), muted);
        // Starts the content just past the drag zone, using the same constant as the handle test
        // in RolesSection.
        x = kHandleWidth + 4;
    }
    p.setPen(Qt::NoPen);
    p.setBrush(m_role.color.value_or(muted));
    p.drawEllipse(QRectF(x, (height() - 12) / 2.0, 12, 12));
    // 12 pixels of dot plus a 12-pixel gap, so the name starts at x = 40 on tiles without a
    // handle.
    x += 24;
    QFont nameFont = kit::fontFor(kit::TextRole::Subtitle, font());
    nameFont.setWeight(QFont::Medium);
    p.setFont(nameFont);
    p.setPen(m_role.color.value_or(kit::textColor(kit::TextColor::Secondary, theme)));
    // The 32-pixel delete button and its 8-pixel margin take 40 of the 48, which leaves 8 between
    // the text and the button.
    const int right = width() - (m_delete ? 48 : 16);
    const QFontMetrics nameMetrics(nameFont);
    int tagWidth = 0;
    QFont tagFont = font();
    tagFont.setPixelSize(10);
    tagFont.setWeight(QFont::Bold);
    const QString tag = QStringLiteral("DEFAULT");
    // The tag's width and its 8-pixel gap are reserved before the name is shortened, so a long
    // name cannot push the tag out. In a 320-pixel default tile with a tag 42 wide, the name gets
    // 304 - 40 - 50 = 214.
    if (m_role.isDefault)
        tagWidth = QFontMetrics(tagFont).horizontalAdvance(tag) + 8;
    const QString name = nameMetrics.elidedText(m_role.name, Qt::ElideRight, std::max(0, right - int(x) - tagWidth));
    p.drawText(QRectF(x, 0, right - x, height()), Qt::AlignVCenter | Qt::AlignLeft, name);
    if (m_role.isDefault) {
        p.setFont(tagFont);
        p.setPen(muted);
        // Placed after the shortened name's measured width, so the tag follows a short name
        // closely instead of sitting at the right edge.
        p.drawText(QRectF(x + nameMetrics.horizontalAdvance(name) + 8, 0, tagWidth, height()),
            Qt::AlignVCenter | Qt::AlignLeft, tag);
    }
}

RolesSection::RolesSection(config::ThemeManager &theme, RolesSectionActions actions, QWidget *parent)
    : QWidget(parent)
    , m_theme(theme)
    , m_actions(std::move(actions))
    , m_create(new kit::DialogButton(theme, QStringLiteral("Create Role"), kit::DialogButton::Style::Filled, this))
    , m_createReason(new kit::TextLabel(theme, kit::TextRole::Caption, {}, this))
    , m_aboveColumn(new QVBoxLayout)
    , m_line(new kit::TextLabel(theme, kit::TextRole::Caption, QStringLiteral("You can manage roles below this line")))
    , m_column(new kit::ReorderableColumn(this))
    , m_defaultColumn(new QVBoxLayout)
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(8);
    m_create->setObjectName(QStringLiteral("roles.create"));
    m_create->setGlyph(kit::NavGlyph::Plus);
    connect(m_create, &QAbstractButton::clicked, this, [this] {
        if (m_actions.create)
            m_actions.create();
    });
    m_createReason->setObjectName(QStringLiteral("roles.createReason"));
    auto *createRow = new QHBoxLayout;
    createRow->setSpacing(12);
    createRow->addWidget(m_create);
    createRow->addWidget(m_createReason, 1);
    column->addLayout(createRow);
    m_aboveColumn->setSpacing(0);
    column->addLayout(m_aboveColumn);
    m_line->setObjectName(QStringLiteral("roles.line"));
    m_line->setParent(this);
    m_line->setContentsMargins(16, 4, 0, 4);
    column->addWidget(m_line);
    m_column->setObjectName(QStringLiteral("roles.manageable"));
    m_column->setFitsRows(true);
    // A drag starts only left of this limit, the area where RoleTile paints its handle. The rest
    // of the row stays free for taps.
    m_column->setDragHandle([](QWidget *, QPoint pos) { return pos.x() < RoleTile::kHandleWidth; });
    column->addWidget(m_column);
    m_defaultColumn->setSpacing(0);
    column->addLayout(m_defaultColumn);
    column->addStretch(1);

    connect(m_column, &kit::ReorderableColumn::tapped, this, [this](int index) {
        // The index refers to the manageable rows in the order last passed to setRows, which is
        // the order of m_model.manageable. The range check covers an index that no longer matches
        // a row.
        if (index >= 0 && index < m_model.manageable.size() && m_actions.open)
            m_actions.open(m_model.manageable.at(index).id);
    });
    connect(m_column, &kit::ReorderableColumn::reordered, this, [this](int oldIndex, int gapIndex) {
        // A drop in the gap just above the dragged row changes nothing and is not reported. Both
        // indexes count positions before the move, as reorderedLowestFirst expects.
        if (oldIndex != gapIndex && m_actions.reorder)
            m_actions.reorder(oldIndex, gapIndex);
    });
    setModel({});
}

// Matches rows to held tiles by role id and leaves held in row order. With tiles A, B, C and rows
// C, A, D, it reuses C and A, creates D and drops B.
QList<QWidget *> RolesSection::tilesFor(const QList<RoleRowModel> &rows, RoleTile::Kind kind, QList<RoleTile *> &held)
{
    QList<RoleTile *> next;
    for (const RoleRowModel &row : rows) {
        RoleTile *tile = nullptr;
        for (RoleTile *candidate : std::as_const(held)) {
            if (candidate->role().id == row.id) {
                tile = candidate;
                break;
            }
        }
        if (!tile) {
            tile = new RoleTile(m_theme, kind, this);
            // The id can be fixed in the connections because a tile is only ever reused for a row
            // with the same id.
            const QString id = row.id;
            connect(tile, &RoleTile::tapped, this, [this, id] {
                if (m_actions.open)
                    m_actions.open(id);
            });
            connect(tile, &RoleTile::deleteRequested, this, [this, id] {
                if (m_actions.remove)
                    m_actions.remove(id);
            });
        }
        // Claimed tiles leave the list, so what remains after the loop has no row any more. It
        // also keeps one tile from being used twice should an id repeat.
        held.removeOne(tile);
        tile->setRole(row);
        next.append(tile);
    }
    for (RoleTile *gone : std::as_const(held))
        gone->deleteLater();
    held = next;
    return QList<QWidget *>(next.cbegin(), next.cend());
}

void RolesSection::placeIn(QVBoxLayout *column, const QList<RoleTile *> &tiles)
{
    for (int i = 0; i < tiles.size(); ++i) {
        // Taking each tile out and inserting it at its index puts reused and new tiles in model
        // order. For a tile not yet in the layout the removal does nothing.
        column->removeWidget(tiles.at(i));
        column->insertWidget(i, tiles.at(i));
        // Children created after their parent is visible start hidden.
        tiles.at(i)->show();
    }
}

void RolesSection::setModel(const RolesSectionModel &model)
{
    m_model = model;
    m_create->setEnabled(!model.createRefusal);
    m_create->setToolTip(model.createRefusal.value_or(QString()));
    m_createReason->setText(model.createRefusal.value_or(QString()));
    m_createReason->setVisible(model.createRefusal.has_value());
    // Each group has its own held list because a tile's kind is fixed at construction. A role that
    // moves from one group to another therefore gets a new tile, and its old one is dropped.
    tilesFor(model.above, RoleTile::Kind::ReadOnly, m_above);
    placeIn(m_aboveColumn, m_above);
    m_column->setRows(tilesFor(model.manageable, RoleTile::Kind::Manageable, m_manageable));
    m_column->setVisible(!m_manageable.isEmpty());
    tilesFor(model.defaults, RoleTile::Kind::Default, m_defaults);
    placeIn(m_defaultColumn, m_defaults);
    m_line->setVisible(model.showLine);
}

QList<RoleTile *> RolesSection::tiles() const
{
    // Follows the order on screen, from top to bottom.
    return m_above + m_manageable + m_defaults;
}

} // namespace quenli::ui::server_settings
