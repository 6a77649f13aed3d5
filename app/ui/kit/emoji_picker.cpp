/*
 * Lets the user pick an emoji from a grid, by category tab or by search. Two values, the chosen
 * category and the query, decide what is shown: the tabs and the search field change them and call
 * refresh(), which fills the model, switches between grid and empty notice, and marks the active
 * tab. restyle() then turns that mark and the theme into colours. Separately, an event filter on
 * the grid's viewport recomputes the cell size whenever its width changes. A click on a cell emits
 * the emoji and leaves the picker as it is.
 */
#include "ui/kit/emoji_picker.h"

#include "config/theme_manager.h"
#include "ui/kit/emoji_table.h"
#include "ui/kit/emoji_text.h"
#include "ui/kit/nav_glyphs.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QStringListModel>
#include <QStyledItemDelegate>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>

namespace quenli::ui::kit {

namespace {

constexpr int kMaxCell = 40;
constexpr int kCellGap = 2;
constexpr int kTabRowHeight = 36;

/// One grid cell: the emoji centred, a highlight under the pointer.
class EmojiCellDelegate final : public QStyledItemDelegate {
public:
    EmojiCellDelegate(config::ThemeManager &theme, QObject *parent)
        : QStyledItemDelegate(parent)
        , m_theme(theme)
    {
    }

    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &) const override
    {
        // The whole square of the grid, less the gap.
        const auto *view = qobject_cast<const QListView *>(option.widget);
        // fitGrid() sets the grid size once the viewport has a width; until then the view has none
        // and the largest cell stands in. A grid step of 37 gives a square of 35.
        const QSize grid = view && view->gridSize().isValid() ? view->gridSize() : QSize(kMaxCell, kMaxCell);
        return grid - QSize(kCellGap, kCellGap);
    }

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        // The square is taken from the size hint and not from the item's rectangle, so the
        // highlight and the centring follow the grid step whatever rectangle the view hands over.
        const QRectF cell = QRectF(option.rect.topLeft(), sizeHint(option, index));
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        if (option.state & QStyle::State_MouseOver) {
            painter->setPen(Qt::NoPen);
            painter->setBrush(config::withOpacity(m_theme.current().extension.mutedForeground, 0.15));
            painter->drawRoundedRect(cell, 6, 6);
        }
        const QString emoji = index.data().toString();
        painter->setFont(emojiFont(option.font, 22, emoji));
        painter->setPen(m_theme.current().onSurface);
        painter->drawText(cell, Qt::AlignCenter, emoji);
        painter->restore();
    }

private:
    config::ThemeManager &m_theme;
};

} // namespace

QuenliEmojiPicker::QuenliEmojiPicker(config::ThemeManager &theme, QWidget *parent)
    : QWidget(parent)
    , m_theme(theme)
{
    setObjectName(QStringLiteral("emojiPicker"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(8, 8, 8, 8);
    column->setSpacing(6);

    m_search = new QLineEdit(this);
    m_search->setObjectName(QStringLiteral("emojiPicker.search"));
    m_search->setPlaceholderText(QStringLiteral("Search emojis..."));
    QFont searchFont = m_search->font();
    searchFont.setPixelSize(13);
    m_search->setFont(searchFont);
    column->addWidget(m_search);

    auto *tabScroll = new QScrollArea(this);
    tabScroll->setObjectName(QStringLiteral("emojiPicker.tabs"));
    tabScroll->setFixedHeight(kTabRowHeight);
    tabScroll->setFrameShape(QFrame::NoFrame);
    tabScroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    tabScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    tabScroll->setWidgetResizable(true);
    auto *tabs = new QWidget(tabScroll);
    auto *tabLine = new QHBoxLayout(tabs);
    tabLine->setContentsMargins(0, 0, 0, 0);
    tabLine->setSpacing(2);
    const auto categories = emojiCategories();
    // The position in this loop serves as category index, as position in m_tabs and as suffix of
    // the object name, so tabs must be appended in category order with none skipped.
    for (qsizetype i = 0; i < qsizetype(categories.size()); ++i) {
        auto *tab = new QToolButton(tabs);
        tab->setObjectName(QStringLiteral("emojiPicker.tab.%1").arg(i));
        const QString symbol = toQString(categories[i].tab);
        tab->setText(symbol);
        tab->setToolTip(toQString(categories[i].name));
        tab->setCursor(Qt::PointingHandCursor);
        tab->setAutoRaise(true);
        // Keeps the keyboard in the search field when a tab is clicked.
        tab->setFocusPolicy(Qt::NoFocus);
        tab->setFixedSize(kTabRowHeight, kTabRowHeight - 4);
        tab->setFont(emojiFont(tab->font(), 18, symbol));
        connect(tab, &QToolButton::clicked, this, [this, i] { chooseCategory(int(i)); });
        tabLine->addWidget(tab);
        m_tabs.append(tab);
    }
    tabLine->addStretch(1);
    tabScroll->setWidget(tabs);
    tabScroll->setFocusPolicy(Qt::NoFocus);
    m_tabRow = tabScroll;
    column->addWidget(tabScroll);

    m_model = new QStringListModel(this);
    m_grid = new QListView(this);
    m_grid->setObjectName(QStringLiteral("emojiPicker.grid"));
    m_grid->setModel(m_model);
    m_grid->setItemDelegate(new EmojiCellDelegate(theme, m_grid));
    m_grid->setViewMode(QListView::IconMode);
    m_grid->setFlow(QListView::LeftToRight);
    m_grid->setWrapping(true);
    m_grid->setResizeMode(QListView::Adjust);
    m_grid->setMovement(QListView::Static);
    // The delegate gives all cells the same size, so the view need not measure each one.
    m_grid->setUniformItemSizes(true);
    m_grid->setSelectionMode(QAbstractItemView::NoSelection);
    m_grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_grid->setFrameShape(QFrame::NoFrame);
    m_grid->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_grid->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    // The search field keeps the keyboard: the grid hiding mid-word must not move it.
    m_grid->setFocusPolicy(Qt::NoFocus);
    m_grid->setMouseTracking(true);
    m_grid->viewport()->setAttribute(Qt::WA_Hover);
    m_grid->viewport()->setCursor(Qt::PointingHandCursor);
    m_grid->setAutoFillBackground(false);
    m_grid->viewport()->setAutoFillBackground(false);
    // Watches the viewport and not the picker, because a scroll bar that appears narrows the
    // viewport without resizing the picker.
    m_grid->viewport()->installEventFilter(this);
    connect(m_grid, &QListView::clicked, this, [this](const QModelIndex &index) {
        // The item's text is the emoji itself, so no lookup back into the table is needed.
        if (index.isValid())
            emit selected(index.data().toString());
    });
    column->addWidget(m_grid, 1);

    m_empty = new QLabel(QStringLiteral("No emojis found"), this);
    m_empty->setObjectName(QStringLiteral("emojiPicker.empty"));
    m_empty->setAlignment(Qt::AlignCenter);
    m_empty->setTextFormat(Qt::PlainText);
    column->addWidget(m_empty, 1);

    connect(m_search, &QLineEdit::textChanged, this, [this](const QString &text) {
        m_query = text;
        refresh();
    });
    connect(&m_theme, &config::ThemeManager::themeChanged, this, &QuenliEmojiPicker::restyle);
    // Both calls come last because they touch the tabs, the grid, the notice and the search field,
    // which must all exist by then.
    restyle();
    refresh();
}

QStringList QuenliEmojiPicker::shown() const
{
    return m_model->stringList();
}

void QuenliEmojiPicker::chooseCategory(int index)
{
    m_category = index;
    refresh();
    // Done after the refresh, so that it applies to the new list; otherwise a category could open
    // at the scroll position of the one before.
    m_grid->scrollToTop();
}

void QuenliEmojiPicker::refresh()
{
    const QStringList emojis = shownEmojis(m_category, m_query);
    // Setting the list resets the model and makes the view lay out everything again, so an
    // unchanged result, such as one more letter with the same matches, leaves it alone.
    if (emojis != m_model->stringList())
        m_model->setStringList(emojis);
    // The tabs go while a query is typed, but m_category is kept, so clearing the field brings
    // back the category that was open.
    m_tabRow->setVisible(m_query.isEmpty());
    // Grid and notice share the same place in the column, and exactly one of them is set visible.
    m_grid->setVisible(!emojis.isEmpty());
    m_empty->setVisible(emojis.isEmpty());
    // Must run before restyle(), which reads this property to choose each tab's background.
    for (qsizetype i = 0; i < m_tabs.size(); ++i)
        m_tabs.at(i)->setProperty("selected", i == m_category);
    restyle();
}

void QuenliEmojiPicker::restyle()
{
    const auto &theme = m_theme.current();
    const QString accent = config::withOpacity(theme.extension.accent, 0.12).name(QColor::HexArgb);
    for (QToolButton *tab : std::as_const(m_tabs)) {
        tab->setStyleSheet(tab->property("selected").toBool()
                ? QStringLiteral("QToolButton { background: %1; border: none; border-radius: 6px; }").arg(accent)
                : QStringLiteral("QToolButton { background: transparent; border: none; border-radius: 6px; }"));
    }
    QPalette muted = m_empty->palette();
    muted.setColor(QPalette::WindowText, theme.extension.mutedForeground);
    m_empty->setPalette(muted);
    // This method runs after each refresh and theme change; without the test every run would add
    // another search icon to the field.
    if (m_search->actions().isEmpty())
        m_search->addAction(
            navGlyphIcon(NavGlyph::Search, theme.extension.mutedForeground, 16), QLineEdit::LeadingPosition);
}

void QuenliEmojiPicker::fitGrid()
{
    // Before the first layout the viewport may have no width, and the grid size is then left as it
    // was.
    const int width = m_grid->viewport()->width();
    if (width <= 0)
        return;
    // As many columns as fit with cells at most 40 wide and 2 apart.
    const int columns = std::max(1, int(std::ceil(double(width + kCellGap) / double(kMaxCell + kCellGap))));
    // The eight gaps of 9 columns take 16 of the 336 px, and the remaining 320 give cells of 35,
    // rounded down. The grid step is then 37, and 9 * 37 = 333 fits the width.
    const int cell = std::max(1, (width - kCellGap * (columns - 1)) / columns);
    m_grid->setGridSize(QSize(cell + kCellGap, cell + kCellGap));
}

bool QuenliEmojiPicker::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_grid->viewport() && event->type() == QEvent::Resize)
        fitGrid();
    // The event is only observed: it goes on to the viewport, which needs it for its own layout.
    return QWidget::eventFilter(watched, event);
}

void QuenliEmojiPicker::focusSearch()
{
    m_search->setFocus(Qt::PopupFocusReason);
}

} // namespace quenli::ui::kit
