/*
 * Turns pinned messages into display rows and shows them in a panel with a header and an unpin
 * button per row. pinnedPanelFor resolves names, times and markup into a PinnedPanelModel;
 * setModel passes its rows to m_rows, and m_list builds and refreshes widgets from there through
 * makeRow and updateRow. A click on a row's button reaches unpin, which starts runUnpin as a
 * coroutine in the zone given by the actions. That coroutine leaves the rows alone: they change
 * only when setModel is called with a new list.
 */
#include "ui/messages/pinned_messages_panel.h"

#include "config/theme_manager.h"
#include "core/error_zone.h"
#include "ui/kit/scroll_column.h"
#include "ui/kit/snack_bar_host.h"
#include "ui/kit/spinner.h"
#include "ui/kit/text_styles.h"
#include "ui/messages/markup_label.h"
#include "ui/panels/icons.h"
#include "ui/panels/panel_deps.h"
#include "utils/friendly_error.h"
#include "utils/timestamp.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPointer>
#include <QVBoxLayout>

namespace quenli::ui::messages {

QString PinnedPanelModel::status() const
{
    return !loading && rows.isEmpty() ? QStringLiteral("No pinned messages") : QString();
}

// Rows keep the order of inputs.pinned. The current time comes in as inputs.now instead of being
// read here, so one set of inputs describes the whole model.
PinnedPanelModel pinnedPanelFor(const PinnedPanelInputs &inputs)
{
    PinnedPanelModel model;
    model.loading = inputs.loading;
    for (const PinnedEntry &entry : inputs.pinned) {
        const auto sender = inputs.senders.constFind(entry.senderId);
        // Absent and empty content are treated alike from here on: no markup is parsed, and the
        // row later hides its text label.
        const QString content = entry.content.value_or(QString());
        // Filled in the field order of PinnedRow. Sender, time and content are all strings, so
        // swapping those fields in the struct would still compile and show them in the wrong
        // places.
        model.rows.append(
            { entry.id, sender != inputs.senders.cend() ? panels::shownName(*sender) : QStringLiteral("Unknown"),
                utils::formatTimestamp(entry.createdAt, inputs.now), content,
                content.isEmpty() ? QList<utils::MarkupPiece>()
                                  : utils::parseMarkup(content, inputs.usersByUsername, kPinnedTextSize),
                inputs.signedIn });
    }
    return model;
}

QRect pinnedPanelBox(QSize page, bool wide)
{
    if (!wide)
        return QRect(QPoint(0, 0), page);
    // Fractions are cut off, then the rest is halved: a page of 801 x 600 gives a box of 720 x 540
    // at (40, 30).
    const QSize box(int(page.width() * 0.9), int(page.height() * 0.9));
    return QRect(QPoint((page.width() - box.width()) / 2, (page.height() - box.height()) / 2), box);
}

namespace {

/// One pinned message: the sender and time over the text, the unpin button beside.
class PinnedRowWidget final : public QWidget {
public:
    PinnedRowWidget(config::ThemeManager &theme, std::function<void(const QString &)> onUnpin)
        : m_theme(theme)
        , m_name(new kit::TextLabel(theme, kit::TextRole::Body))
        , m_time(new kit::TextLabel(theme, kit::TextRole::Caption))
        , m_text(new MarkupLabel(theme, kPinnedTextSize))
        , m_unpin(new panels::IconButton(theme, panels::Icon::Pin, this))
    {
        auto *layout = new QHBoxLayout(this);
        layout->setContentsMargins(16, 10, 12, 10);
        auto *column = new QVBoxLayout;
        column->setSpacing(2);
        auto *heading = new QHBoxLayout;
        m_name->setStrong(true);
        m_name->setColor(kit::TextColor::Accent);
        heading->addWidget(m_name);
        heading->addWidget(m_time);
        heading->addStretch(1);
        column->addLayout(heading);
        column->addWidget(m_text);
        // The labels were created without a parent; joining a layout installed on this widget
        // makes them its children, so they are deleted with it.
        layout->addLayout(column, 1);
        m_unpin->setObjectName(QStringLiteral("pinnedPanel.unpin"));
        m_unpin->setToolTip(QStringLiteral("Unpin"));
        // m_id is read at the click, not captured, so a widget that setRow has moved to another
        // message unpins the one it now shows.
        connect(m_unpin, &QAbstractButton::clicked, this, [this, onUnpin] { onUnpin(m_id); });
        layout->addWidget(m_unpin, 0, Qt::AlignTop);
    }

    MarkupLabel *text() const { return m_text; }

    // Runs for new widgets and for reused ones, so whatever depends on the row, visibility
    // included, has to be set again here.
    void setRow(const PinnedRow &row)
    {
        m_id = row.id;
        setObjectName(QStringLiteral("pinnedPanel.item.") + row.id);
        m_name->setText(row.sender);
        m_time->setText(row.time);
        m_text->setObjectName(QStringLiteral("pinnedPanel.text"));
        m_text->setPieces(row.pieces);
        m_text->setVisible(!row.content.isEmpty());
        m_unpin->setVisible(row.canUnpin);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        // The divider under each item.
        QPainter p(this);
        p.fillRect(
            QRect(16, height() - 1, width() - 28, 1), config::withOpacity(m_theme.current().extension.borderBase, 0.2));
    }

private:
    config::ThemeManager &m_theme;
    QString m_id;
    kit::TextLabel *m_name;
    kit::TextLabel *m_time;
    MarkupLabel *m_text;
    panels::IconButton *m_unpin;
};

} // namespace

PinnedMessagesPanel::PinnedMessagesPanel(config::ThemeManager &theme, PinnedPanelActions actions, QWidget *parent)
    : QWidget(parent)
    , m_theme(theme)
    , m_actions(std::move(actions))
    , m_rows(new kit::SnapshotListModel<PinnedRow>({}, this))
    , m_status(new kit::TextLabel(theme, kit::TextRole::Body, {}, this))
    , m_loading(new kit::Spinner(theme, this))
    , m_list(new kit::ScrollColumn(this))
{
    setObjectName(QStringLiteral("pinnedPanel"));
    const auto &ext = m_theme.current().extension;
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);

    auto *header = new QHBoxLayout;
    header->setContentsMargins(16, 10, 8, 10);
    auto *glyph = new QLabel(this);
    QPixmap pin(18, 18);
    // A new QPixmap has undefined contents, so it is cleared before the icon is painted on it.
    pin.fill(Qt::transparent);
    {
        // The inner scope ends the painter before the pixmap is handed to the label.
        QPainter painter(&pin);
        panels::paintIcon(painter, panels::Icon::Pin, QRectF(1, 1, 16, 16), ext.accent);
    }
    glyph->setPixmap(pin);
    header->addWidget(glyph);
    auto *title = new kit::TextLabel(theme, kit::TextRole::Body, QStringLiteral("Pinned Messages"), this);
    title->setStrong(true);
    title->setColor(kit::TextColor::Accent);
    header->addWidget(title);
    header->addStretch(1);
    auto *close = new panels::IconButton(m_theme, panels::Icon::Close, this);
    close->setObjectName(QStringLiteral("pinnedPanel.close"));
    close->setToolTip(QStringLiteral("Close"));
    // Tested at the click because setOnClose can replace the action after construction.
    connect(close, &QAbstractButton::clicked, this, [this] {
        if (m_actions.close)
            m_actions.close();
    });
    header->addWidget(close);
    outer->addLayout(header);
    auto *divider = new QFrame(this);
    divider->setFrameShape(QFrame::HLine);
    divider->setFixedHeight(1);
    // HexArgb keeps the alpha of the 20 % border colour; the default name format would drop it.
    divider->setStyleSheet(QStringLiteral("background: %1; border: none;")
                               .arg(config::withOpacity(ext.borderBase, 0.2).name(QColor::HexArgb)));
    outer->addWidget(divider);

    m_loading->setObjectName(QStringLiteral("pinnedPanel.loading"));
    // Spinner, status and list share the space below the divider with equal stretch. Hidden
    // widgets take no room in a layout, so the one setModel shows fills it.
    outer->addWidget(m_loading, 1);

    m_status->setObjectName(QStringLiteral("pinnedPanel.status"));
    m_status->setAlignment(Qt::AlignCenter);
    m_status->setColor(kit::TextColor::Muted);
    outer->addWidget(m_status, 1);

    m_list->setObjectName(QStringLiteral("pinnedPanel.list"));
    m_list->bind(
        m_rows, [this](int row) { return makeRow(row); }, [this](QWidget *widget, int row) { updateRow(widget, row); });
    outer->addWidget(m_list, 1);
    // Sets the first visibility: the default model is not loading and has no rows, so the panel
    // starts with "No pinned messages".
    setModel({});
}

// Exactly one of spinner, status and list is visible afterwards. While loading, the spinner wins
// even if the model has rows.
void PinnedMessagesPanel::setModel(const PinnedPanelModel &model)
{
    m_rows->setRows(model.rows);
    const QString status = model.status();
    m_status->setText(status);
    m_status->setVisible(!status.isEmpty());
    m_loading->setVisible(model.loading);
    m_list->setVisible(!model.loading && status.isEmpty());
}

void PinnedMessagesPanel::unpin(const QString &messageId)
{
    if (!m_actions.unpin || !m_actions.zone || m_unpinning.contains(messageId))
        return;
    // Marked before the coroutine starts, since it may run to its end at once and remove the mark;
    // inserting afterwards would then block this message for good.
    m_unpinning.insert(messageId);
    core::detach(*m_actions.zone, runUnpin(messageId));
}

// Takes the id by value: the caller's reference points at a row's m_id, which can change or vanish
// while the coroutine is suspended.
QCoro::Task<> PinnedMessagesPanel::runUnpin(QString messageId)
{
    QPointer<PinnedMessagesPanel> guard(this);
    std::optional<QString> failure;
    try {
        auto unpin = m_actions.unpin(messageId);
        co_await unpin;
    } catch (...) {
        // The text is built inside the handler, where std::current_exception() still holds the
        // error, and carried out in `failure`.
        failure = QStringLiteral("Failed to unpin. ") + utils::friendlyError(std::current_exception());
    }
    // The panel may have been destroyed during the await, so no member is touched before this
    // check.
    if (!guard)
        co_return;
    // Cleared after success and failure alike, so a failed unpin can be tried again.
    m_unpinning.remove(messageId);
    // Told only while the item is still there; a success has taken it away.
    if (failure && m_rows->indexOf(messageId) >= 0)
        kit::showQuenliSnackBar(this, *failure);
}

QWidget *PinnedMessagesPanel::makeRow(int row)
{
    auto *widget = new PinnedRowWidget(m_theme, [this](const QString &id) { unpin(id); });
    // Mentions get a handler only if showProfile is set when the row is built; the row widget
    // itself is passed as the context.
    if (m_actions.showProfile)
        widget->text()->setOnMention([this, widget](const QString &userId) { m_actions.showProfile(widget, userId); });
    updateRow(widget, row);
    return widget;
}

void PinnedMessagesPanel::updateRow(QWidget *widget, int row)
{
    // The cast holds because m_list gets its row widgets from makeRow, which creates nothing but
    // PinnedRowWidget.
    static_cast<PinnedRowWidget *>(widget)->setRow(m_rows->row(row));
}

void PinnedMessagesPanel::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), m_theme.current().surface);
}

} // namespace quenli::ui::messages
