/*
 * Shows messages as a column of label rows in a scroll area that keeps to the bottom. The
 * constructor sets up two fixed layout items, a stretch at the top and a placeholder label at the
 * end, and setRows replaces everything between them. rowWidget builds each row afresh; no row is
 * updated in place.
 */
#include "ui/messages/message_rows_view.h"

#include "config/theme_manager.h"
#include "ui/kit/avatar.h"
#include "ui/kit/bot_badge.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

namespace quenli::ui::messages {

MessageRowsView::MessageRowsView(config::ThemeManager &theme, QWidget *parent)
    : QScrollArea(parent)
    , m_theme(theme)
{
    setFrameShape(QFrame::NoFrame);
    // Lets the host follow the viewport's width, so long texts wrap instead of running past the
    // edge, where no horizontal bar could reach them.
    setWidgetResizable(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    viewport()->setAutoFillBackground(false);
    auto *host = new QWidget(this);
    m_column = new QVBoxLayout(host);
    m_column->setContentsMargins(0, 8, 0, 8);
    m_column->setSpacing(0);
    // Takes up spare height above the rows. setRows relies on this being item 0 and the
    // placeholder being last.
    m_column->addStretch(1);
    m_placeholder = new QLabel(host);
    m_placeholder->setObjectName(QStringLiteral("messages.placeholder"));
    m_placeholder->setAlignment(Qt::AlignCenter);
    QPalette palette = m_placeholder->palette();
    palette.setColor(QPalette::WindowText, m_theme.current().extension.mutedForeground);
    m_placeholder->setPalette(palette);
    // Rows sit at the bottom, under the newest the view scrolls to.
    m_column->addWidget(m_placeholder);
    // The layout has to be on the host before this call. setWidget also turns on the host's
    // background fill, so switching it off must come after.
    setWidget(host);
    // The scroll area paints its content's background; the page's own shows through.
    host->setAutoFillBackground(false);
    // New rows keep the view at the bottom, where the newest message is.
    connect(verticalScrollBar(), &QScrollBar::rangeChanged, this,
        [this](int, int max) { verticalScrollBar()->setValue(max); });
}

// Only stores the text; it appears with the next setRows call.
void MessageRowsView::setEmptyText(const QString &text)
{
    m_emptyText = text;
}

void MessageRowsView::setRows(const QList<MessageRow> &rows, bool loading)
{
    // Everything between the stretch and the placeholder goes.
    while (m_column->count() > 2) {
        // Index 1 is the first row each time, as the rest move up. With three rows the count falls
        // from 5 to 2.
        QLayoutItem *item = m_column->takeAt(1);
        // A layout item does not own its widget, so both are deleted, the widget first while the
        // item can still name it.
        delete item->widget();
        delete item;
    }
    int at = 1;
    for (const MessageRow &row : rows)
        m_column->insertWidget(at++, rowWidget(row));
    m_placeholder->setText(loading ? QStringLiteral("Loading messages...") : m_emptyText);
    // Hidden whenever there are rows, even during loading, and also when nothing is loading and no
    // empty text is set.
    m_placeholder->setVisible(rows.isEmpty() && (loading || !m_emptyText.isEmpty()));
}

// The widget starts without a parent; inserting it into the column in setRows gives it one, and
// with it an owner.
QWidget *MessageRowsView::rowWidget(const MessageRow &row)
{
    const auto &theme = m_theme.current();
    auto *widget = new QWidget;
    widget->setObjectName(QStringLiteral("messages.row.") + row.id);
    auto *layout = new QHBoxLayout(widget);
    layout->setContentsMargins(16, 6, 16, 6);
    layout->setSpacing(12);
    auto *avatar = new kit::Avatar(m_theme, widget);
    avatar->setRadius(18);
    avatar->setName(row.author);
    layout->addWidget(avatar, 0, Qt::AlignTop);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto *heading = new QHBoxLayout;
    heading->setSpacing(6);
    auto *name = new QLabel(row.author, widget);
    // Otherwise QLabel guesses the format, and a name containing tags could be shown as rich text.
    // The time and message labels do the same.
    name->setTextFormat(Qt::PlainText);
    QFont nameFont = name->font();
    nameFont.setWeight(QFont::DemiBold);
    name->setFont(nameFont);
    heading->addWidget(name);
    if (row.authorIsBot)
        heading->addWidget(new kit::BotBadge(widget), 0, Qt::AlignVCenter);
    auto *time = new QLabel(row.pinned ? row.time + QStringLiteral("  \u00B7  pinned") : row.time, widget);
    time->setTextFormat(Qt::PlainText);
    QFont timeFont = time->font();
    timeFont.setPixelSize(11);
    time->setFont(timeFont);
    QPalette muted = time->palette();
    muted.setColor(QPalette::WindowText, theme.extension.mutedForeground);
    time->setPalette(muted);
    heading->addWidget(time);
    heading->addStretch(1);
    texts->addLayout(heading);
    auto *text = new QLabel(row.text, widget);
    text->setObjectName(QStringLiteral("messages.text"));
    text->setTextFormat(Qt::PlainText);
    text->setWordWrap(true);
    text->setTextInteractionFlags(Qt::TextSelectableByMouse);
    texts->addWidget(text);
    // The stretch gives the text column all width the avatar leaves.
    layout->addLayout(texts, 1);
    return widget;
}

} // namespace quenli::ui::messages
