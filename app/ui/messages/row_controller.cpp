/*
 * Turns toolbar, menu and editor input on message rows into calls on the conversation's callbacks.
 * setHovered picks the row that owns the single floating bar, showBarFor fills it, reposition
 * places it, and clicks come back through onTriggered. Reactions, saves and deletions run as
 * detached coroutines that catch exceptions and show them in a snack bar; after a wait they check
 * a QPointer to the controller before touching its members. Rows are looked up again by message id
 * when needed, because the list may have changed since the id was taken. m_hovered, m_quickBar,
 * m_editing and m_saving are the state these paths share.
 */
#include "ui/messages/row_controller.h"

#include "config/theme_manager.h"
#include "core/error_zone.h"
#include "ui/kit/confirm_dialog.h"
#include "ui/kit/context_menu.h"
#include "ui/kit/emoji_picker.h"
#include "ui/kit/emoji_text.h"
#include "ui/kit/glyph_button.h"
#include "ui/kit/overlay_layer.h"
#include "ui/kit/snack_bar_host.h"
#include "ui/messages/hover_actions_bar.h"
#include "ui/messages/message_delegate.h"
#include "ui/messages/message_editor.h"
#include "ui/messages/message_list_model.h"
#include "ui/messages/message_list_view.h"
#include "utils/content_segments.h"
#include "utils/friendly_error.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QHBoxLayout>

#include <QPainter>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

#include <exception>

namespace quenli::ui::messages {

namespace {

// Pixels kept free between the bar and the viewport's right edge.
constexpr int kBarRightMargin = 16;
// Offset below the top of a row that is not grouped; a grouped row uses kBarAboveTop, which lifts
// the bar over its edge instead.
constexpr int kBarBelowTop = 8;
constexpr int kBarAboveTop = 4;
// The largest size of the picker's card; openFullPicker shrinks it to fit a smaller page.
constexpr QSize kPickerDialogSize { 420, 520 };
/// Room an edit field takes before it has measured itself.
constexpr int kFirstEditorHeight = 120;

// The icon beside a menu entry. nullopt means no icon, as for QuickReactions, which runMenu shows
// as a row of buttons.
std::optional<kit::NavGlyph> menuGlyph(RowAction action)
{
    switch (action) {
    case RowAction::Reply:
        return kit::NavGlyph::Reply;
    case RowAction::CopyText:
        return kit::NavGlyph::Copy;
    case RowAction::Pin:
        return kit::NavGlyph::Pin;
    case RowAction::Unpin:
        return kit::NavGlyph::PinOutline;
    case RowAction::Edit:
        return kit::NavGlyph::Edit;
    case RowAction::Delete:
        return kit::NavGlyph::Trash;
    default:
        return std::nullopt;
    }
}

/// The full picker's card: a close button at the top right above the picker.
class PickerCard final : public QWidget {
public:
    PickerCard(config::ThemeManager &theme, QWidget *parent = nullptr)
        : QWidget(parent)
        , m_theme(theme)
    {
        setObjectName(QStringLiteral("emojiPickerDialog.card"));
        auto *column = new QVBoxLayout(this);
        column->setContentsMargins(8, 8, 8, 8);
        column->setSpacing(0);
        auto *top = new QHBoxLayout;
        top->addStretch(1);
        closeButton = new kit::GlyphButton(theme, kit::NavGlyph::Cross, QStringLiteral("Close"), this);
        closeButton->setObjectName(QStringLiteral("emojiPickerDialog.close"));
        top->addWidget(closeButton);
        column->addLayout(top);
        picker = new kit::QuenliEmojiPicker(theme, this);
        // The stretch factor hands the picker all the height left under the button row.
        column->addWidget(picker, 1);
    }

    // Both children belong to the card through their Qt parent; they are public so that
    // openFullPicker can connect to their signals.
    kit::GlyphButton *closeButton;
    kit::QuenliEmojiPicker *picker;

protected:
    void paintEvent(QPaintEvent *) override
    {
        // Read at paint time, so a repaint after a theme change uses the new colours and radius.
        const auto &theme = m_theme.current();
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(config::withOpacity(theme.extension.borderBase, 0.3), 1));
        p.setBrush(theme.surface);
        // The half-pixel inset centres the one-pixel border on whole pixels: a 420 x 520 card
        // draws its outline from 0.5 to 419.5 across, inside the widget.
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), theme.dialogRadius, theme.dialogRadius);
    }

private:
    config::ThemeManager &m_theme;
};

} // namespace

// The view is the QObject parent, so the controller is destroyed with it, and the bar belongs to
// the viewport. That is why the editor factory can capture a plain this.
RowController::RowController(MessageListView &view, config::ThemeManager &theme, RowActions actions)
    : QObject(&view)
    , m_view(view)
    , m_theme(theme)
    , m_actions(std::move(actions))
    , m_bar(new HoverActionsBar(theme, view.viewport()))
{
    connect(m_bar, &HoverActionsBar::triggered, this, &RowController::onTriggered);
    view.messageDelegate()->setEditorFactory(
        [this](QWidget *parent, const QString &messageId) { return createEditor(parent, messageId); });
}

// The current row for an id, or null for an empty id, a view without a model, or a message that is
// not listed. The shared pointer keeps the row alive for the caller even if the model lets go of
// it meanwhile.
std::shared_ptr<const MessageRowModel> RowController::rowFor(const QString &messageId) const
{
    MessageListModel *model = m_view.messageModel();
    if (!model || messageId.isEmpty())
        return nullptr;
    const int row = model->rowOf(messageId);
    return row < 0 ? nullptr : model->rowAt(row);
}

// Asks the callback afresh at each call and keeps no copy, so a change of rights takes effect at
// the next use. Without a callback the default RowPermissions apply.
RowPermissions RowController::permissionsFor(const MessageRowModel &row) const
{
    return m_actions.permissions ? m_actions.permissions(row.authorId) : RowPermissions {};
}

QStringList RowController::quickReactions() const
{
    return m_actions.quickReactions ? m_actions.quickReactions() : QStringList();
}

bool RowController::shown(const QString &messageId) const
{
    return rowFor(messageId) != nullptr;
}

void RowController::tellUser(const QString &text)
{
    kit::showQuenliSnackBar(&m_view, text);
}

void RowController::setHovered(const QString &messageId)
{
    // Repeated reports for the same row must stop here; going on would close a quick-reaction bar
    // the user has just opened.
    if (messageId == m_hovered)
        return;
    m_hovered = messageId;
    // Leaving a row puts its quick-reaction bar away.
    m_quickBar = false;
    showBarFor(messageId);
}

void RowController::refresh()
{
    showBarFor(m_hovered);
}

// Chooses between the quick-reaction bar and the normal toolbar, and hides the bar if the row is
// gone, is being edited or has no buttons to offer. Pass the hovered row's id: reposition places
// the bar by m_hovered, not by this argument.
void RowController::showBarFor(const QString &messageId)
{
    const auto row = rowFor(messageId);
    if (!row || isEditing(messageId)) {
        m_bar->hide();
        return;
    }
    const QList<HoverButton> buttons
        = m_quickBar ? quickReactionBarFor(quickReactions()) : hoverToolbarFor(permissionsFor(*row), quickReactions());
    if (buttons.isEmpty()) {
        m_bar->hide();
        return;
    }
    // The buttons go in before the placing, because reposition sizes the bar from its sizeHint,
    // which should reflect the new buttons.
    m_bar->setButtons(buttons);
    reposition();
    m_bar->show();
    m_bar->raise();
}

void RowController::reposition()
{
    MessageListModel *model = m_view.messageModel();
    if (!model)
        return;
    const int row = model->rowOf(m_hovered);
    if (row < 0) {
        // The hovered message has left the list, so the id is forgotten and the bar hidden rather
        // than left floating over another row.
        if (!m_hovered.isEmpty()) {
            m_hovered.clear();
            m_bar->hide();
        }
        return;
    }
    const QModelIndex index = model->index(row);
    const QRect rect = m_view.visualRect(index);
    const auto layout = m_view.messageDelegate()->layoutFor(index);
    // A divider is part of its row's rect, so the bar starts below it. With the rect at 100 and a
    // divider 24 high, top is 124, and an ungrouped row wants its bar at 132.
    const int top = rect.top() + (layout && layout->divider ? int(layout->divider->bottom()) : 0);
    const auto shownRow = model->rowAt(row);
    const QSize size = m_bar->sizeHint();
    // Over its row's top edge, but inside the list: a row at the list's top, or half
    // scrolled out of it, does not lose its toolbar.
    const int wanted = shownRow->grouped ? top - kBarAboveTop : top + kBarBelowTop;
    // The inner max keeps the upper bound from going below zero, which std::clamp requires when
    // the bar is taller than the viewport. In a viewport 600 high a 32 pixel bar stays between 0
    // and 568.
    const int y = std::clamp(wanted, 0, std::max(0, m_view.viewport()->height() - size.height()));
    m_bar->setGeometry(
        std::max(0, m_view.viewport()->width() - size.width() - kBarRightMargin), y, size.width(), size.height());
}

void RowController::onTriggered(const HoverButton &button)
{
    // A copy, because reposition can clear m_hovered while a branch below still needs the id.
    const QString id = m_hovered;
    switch (button.action) {
    case RowAction::React:
        // A pick from the quick-reaction bar returns to the normal toolbar at once, without
        // waiting for the backend's answer.
        if (m_quickBar) {
            m_quickBar = false;
            showBarFor(id);
        }
        toggleReaction(id, button.emoji);
        break;
    case RowAction::MoreReactions:
        m_quickBar = true;
        showBarFor(id);
        break;
    case RowAction::CloseBar:
        m_quickBar = false;
        showBarFor(id);
        break;
    case RowAction::MoreEmojis:
        openFullPicker(id);
        break;
    case RowAction::Reply:
        if (m_actions.reply)
            m_actions.reply(id);
        break;
    case RowAction::Edit:
        startEditing(id);
        break;
    case RowAction::Delete:
        startDelete(id);
        break;
    // These actions do nothing from the bar; runMenuEntry handles copying and pinning from the
    // row's menu.
    case RowAction::CopyText:
    case RowAction::Pin:
    case RowAction::Unpin:
    case RowAction::QuickReactions:
        break;
    }
}

// The common end of the bar, the menu and the full picker. Without a row, a callback or a zone it
// does nothing.
void RowController::toggleReaction(const QString &messageId, const QString &emoji)
{
    const auto row = rowFor(messageId);
    if (!row || !m_actions.toggleReaction || !m_actions.zone)
        return;
    // Checked at the moment of the toggle, since a picker or menu may have been open while the
    // user's rights changed.
    const RowPermissions permissions = permissionsFor(*row);
    if (!permissions.signedIn || !permissions.canSend)
        return;
    core::detach(*m_actions.zone, runToggle(messageId, emoji));
}

// The strings are taken by value because the coroutine's frame outlives the caller's references
// once it suspends. The three other tasks take their ids the same way.
QCoro::Task<> RowController::runToggle(QString messageId, QString emoji)
{
    QPointer<RowController> guard(this);
    QString failure;
    try {
        auto toggled = m_actions.toggleReaction(messageId, emoji);
        co_await toggled;
    } catch (...) {
        // The text goes into a local, which stays valid even if the controller is destroyed during
        // the wait.
        failure = utils::friendlyError(std::current_exception());
    }
    // The guard is tested before shown, which reads members. A failure for a row that has left the
    // list is dropped silently.
    if (!failure.isEmpty() && guard && shown(messageId))
        tellUser(QStringLiteral("Reaction failed. ") + failure);
}

void RowController::openFullPicker(const QString &messageId)
{
    m_quickBar = false;
    // Restores the hovered row's toolbar, which need not be the row the picker was opened for.
    showBarFor(m_hovered);
    kit::OverlayLayer *layer = kit::overlayLayerFor(&m_view);
    if (!layer)
        return;
    auto *card = new PickerCard(m_theme);
    kit::ModalOptions options;
    options.name = QStringLiteral("emojiPickerDialog");
    // Centres the card and never lets it exceed the page. A 1000 x 800 page puts it at (290, 140)
    // in full size; a 400 x 700 page narrows it to 400 x 520 at (0, 90).
    options.place = [](QSize page) {
        const QSize size = kPickerDialogSize.boundedTo(page);
        return QRect(QPoint((page.width() - size.width()) / 2, (page.height() - size.height()) / 2), size);
    };
    // A weak pointer, because the modal can be gone by the time one of the handlers below runs.
    QPointer<kit::Modal> modal = layer->open(card, std::move(options));
    card->picker->focusSearch();
    connect(card->closeButton, &QAbstractButton::clicked, card, [modal] {
        if (modal)
            modal->close();
    });
    QPointer<RowController> guard(this);
    // The picker may outlast the controller, hence the guard. The id is captured by value, and
    // toggleReaction looks the row up again.
    connect(card->picker, &kit::QuenliEmojiPicker::selected, card, [modal, guard, messageId](const QString &emoji) {
        if (modal)
            modal->close();
        if (guard)
            guard->toggleReaction(messageId, emoji);
    });
}

QList<RowMenuEntry> RowController::menuEntries(const QString &messageId) const
{
    const auto row = rowFor(messageId);
    if (!row)
        return {};
    // The second argument tells whether the message has content, the third whether it is pinned
    // now.
    return rowMenuFor(permissionsFor(*row), !row->content.isEmpty(), row->pinned);
}

// Checks what is needed to start the task; runMenu then reads the entries and opens nothing if
// there are none.
void RowController::openMenu(const QString &messageId, QPoint at)
{
    if (!m_actions.zone || !rowFor(messageId))
        return;
    core::detach(*m_actions.zone, runMenu(messageId, at));
}

// Builds the strip of emoji buttons for the top-level menu item made in runMenu. It is created
// without a parent and returned to whoever asked for it; close is copied into each button's
// handler, so the reference need not outlive this call.
QWidget *RowController::quickReactionRow(const QString &messageId, const std::function<void()> &close)
{
    auto *row = new QWidget;
    row->setObjectName(QStringLiteral("contextMenu.quickReactions"));
    auto *line = new QHBoxLayout(row);
    line->setContentsMargins(8, 0, 8, 0);
    line->setSpacing(2);
    line->addStretch(1);
    QPointer<RowController> guard(this);
    // The colour is written into the style sheet as #AARRGGBB, which keeps the 15 % opacity that a
    // plain #RRGGBB name would lose.
    const QString hoverTint
        = QStringLiteral("QToolButton { border: none; background: transparent; border-radius: 6px; }"
                         "QToolButton:hover { background: %1; }")
              .arg(config::withOpacity(m_theme.current().extension.mutedForeground, 0.15).name(QColor::HexArgb));
    const QStringList emojis = quickReactions();
    for (qsizetype i = 0; i < emojis.size(); ++i) {
        const QString emoji = emojis.at(i);
        auto *button = new QToolButton(row);
        button->setObjectName(QStringLiteral("contextMenu.react.%1").arg(i));
        button->setText(emoji);
        button->setAutoRaise(true);
        button->setCursor(Qt::PointingHandCursor);
        button->setFixedSize(32, 32);
        button->setFont(kit::emojiFont(button->font(), 18, emoji));
        button->setStyleSheet(hoverTint);
        connect(button, &QToolButton::clicked, row, [close, guard, messageId, emoji] {
            close();
            if (guard)
                guard->toggleReaction(messageId, emoji);
        });
        line->addWidget(button);
    }
    // Together with the stretch before the first button, this keeps the buttons centred in a wider
    // menu.
    line->addStretch(1);
    return row;
}

// Turns the row's entries into menu items and waits for the menu. The items hold a guard and the
// message id, not the row, so a choice made later acts on the message as it is then.
QCoro::Task<> RowController::runMenu(QString messageId, QPoint at)
{
    const auto row = rowFor(messageId);
    if (!row)
        co_return;
    const QList<RowMenuEntry> entries = menuEntries(messageId);
    if (entries.isEmpty())
        co_return;
    QPointer<RowController> guard(this);
    QList<kit::ContextMenuItem> items;
    for (const RowMenuEntry &entry : entries) {
        kit::ContextMenuItem item;
        item.label = entry.label;
        item.icon = menuGlyph(entry.action);
        item.isDestructive = entry.destructive;
        if (entry.action == RowAction::QuickReactions) {
            // The builder has to return a widget, so an empty one stands in if the controller has
            // gone.
            item.customBuilder = [guard, messageId](QWidget *, std::function<void()> close) -> QWidget * {
                return guard ? guard->quickReactionRow(messageId, close) : new QWidget;
            };
        } else {
            item.onTap = [guard, messageId, entry] {
                if (guard)
                    guard->runMenuEntry(messageId, entry);
            };
        }
        items.append(std::move(item));
    }
    auto menu = kit::showQuenliContextMenu(&m_view, m_theme, at, std::move(items));
    co_await menu;
}

// Carries out a menu choice. The row is fetched again because the message may have been deleted or
// changed while the menu was open.
void RowController::runMenuEntry(const QString &messageId, const RowMenuEntry &entry)
{
    const auto row = rowFor(messageId);
    if (!row)
        return;
    switch (entry.action) {
    case RowAction::Reply:
        if (m_actions.reply)
            m_actions.reply(messageId);
        break;
    case RowAction::CopyText:
        // The clipboard gets the content with its embed blocks stripped out.
        QGuiApplication::clipboard()->setText(utils::stripEmbedBlocks(row->content));
        break;
    case RowAction::Pin:
    case RowAction::Unpin:
        // One callback serves both entries: Pin passes true and Unpin passes false.
        if (m_actions.setPinned)
            m_actions.setPinned(messageId, entry.action == RowAction::Pin);
        break;
    case RowAction::Edit:
        startEditing(messageId);
        break;
    case RowAction::Delete:
        startDelete(messageId);
        break;
    case RowAction::React:
    case RowAction::MoreReactions:
    case RowAction::QuickReactions:
    case RowAction::MoreEmojis:
    case RowAction::CloseBar:
        break;
    }
}

// The open editor of a message, or null if it is not being edited, is not listed, or has no
// MessageEditor in its row.
MessageEditor *RowController::editor(const QString &messageId) const
{
    MessageListModel *model = m_view.messageModel();
    if (!model || !isEditing(messageId))
        return nullptr;
    const int row = model->rowOf(messageId);
    return row < 0 ? nullptr : qobject_cast<MessageEditor *>(m_view.indexWidget(model->index(row)));
}

void RowController::startEditing(const QString &messageId)
{
    MessageListModel *model = m_view.messageModel();
    if (!model || !rowFor(messageId))
        return;
    // Every edit starts from the message's current text.
    if (isEditing(messageId))
        stopEditing(messageId);
    // Marked before the editor opens, because height reports are ignored for a message that is not
    // in m_editing.
    m_editing.insert(messageId);
    // Gives the row its provisional room first; the editor's own measurement replaces it through
    // the fit handler in createEditor.
    model->setEditorHeight(messageId, kFirstEditorHeight);
    m_view.openPersistentEditor(model->index(model->rowOf(messageId)));
    if (messageId == m_hovered)
        m_bar->hide();
}

// Ends an edit without saving; cancelling, a finished save and a restart in startEditing all come
// here.
void RowController::stopEditing(const QString &messageId)
{
    // Removing the id first makes a second call harmless, and lets showBarFor below see the row as
    // no longer edited.
    if (!m_editing.remove(messageId))
        return;
    MessageListModel *model = m_view.messageModel();
    if (!model)
        return;
    const int row = model->rowOf(messageId);
    if (row >= 0)
        m_view.closePersistentEditor(model->index(row));
    // Clearing the height lets layoutRow lay out the message's text and attachments again instead
    // of the editor's space.
    model->setEditorHeight(messageId, std::nullopt);
    if (messageId == m_hovered)
        showBarFor(messageId);
}

// The factory the delegate was given in the constructor. It fills the field with the row's current
// content, or with nothing if the row cannot be found, and ties its signals to this controller by
// message id.
QWidget *RowController::createEditor(QWidget *parent, const QString &messageId)
{
    const auto row = rowFor(messageId);
    auto *editor = new MessageEditor(m_theme, row ? row->content : QString(), parent);
    connect(editor, &MessageEditor::cancelRequested, this, [this, messageId] { stopEditing(messageId); });
    connect(editor, &MessageEditor::saveRequested, this, [this, messageId] {
        if (m_actions.zone)
            core::detach(*m_actions.zone, saveEdit(messageId));
    });
    // A height can arrive after the edit has ended; the isEditing test stops it from reserving
    // editor room in a normal row again.
    auto fit = [this, messageId](int height) {
        if (MessageListModel *model = m_view.messageModel(); model && isEditing(messageId))
            model->setEditorHeight(messageId, height);
    };
    connect(editor, &MessageEditor::wantedHeightChanged, this, fit);
    // The room it measured while being made, once the view has taken it in.
    QMetaObject::invokeMethod(
        editor, [editor, fit] { fit(editor->wantedHeight()); }, Qt::QueuedConnection);
    return editor;
}

// Sends the edited text and closes the editor once the backend has accepted it. Nothing here
// changes the row's content.
QCoro::Task<> RowController::saveEdit(QString messageId)
{
    MessageEditor *open = editor(messageId);
    const auto row = rowFor(messageId);
    if (!open || !row || m_saving.contains(messageId))
        co_return;
    // Read before the wait, as the editor may be gone afterwards. Blank text is not sent, and the
    // editor stays open.
    const QString text = open->text().trimmed();
    if (text.isEmpty())
        co_return;
    // An unchanged text closes the editor without a request: "  hi " trims to "hi", which equals a
    // stored "hi".
    if (text == row->content) {
        stopEditing(messageId);
        co_return;
    }
    if (!m_actions.edit)
        co_return;
    QPointer<RowController> guard(this);
    // Set before the first suspension, so a save requested during the wait returns at the top.
    m_saving.insert(messageId);
    QString failure;
    try {
        auto saved = m_actions.edit(messageId, text);
        co_await saved;
    } catch (...) {
        failure = utils::friendlyError(std::current_exception());
    }
    if (!guard)
        co_return;
    // Released before the checks that may return, whether the save succeeded or not; otherwise
    // later saves of this message would be ignored.
    m_saving.remove(messageId);
    if (!shown(messageId))
        co_return;
    // A refused save leaves the editor open with the user's text in it, ready for another try.
    if (!failure.isEmpty()) {
        tellUser(QStringLiteral("Failed to edit message. ") + failure);
        co_return;
    }
    stopEditing(messageId);
}

void RowController::startDelete(const QString &messageId)
{
    if (m_actions.zone)
        core::detach(*m_actions.zone, deleteMessage(messageId));
}

// Asks first, then deletes, then lets the conversation drop the row. Without an overlay layer to
// ask in, nothing is deleted.
QCoro::Task<> RowController::deleteMessage(QString messageId)
{
    kit::OverlayLayer *layer = kit::overlayLayerFor(&m_view);
    if (!layer || !rowFor(messageId))
        co_return;
    QPointer<RowController> guard(this);
    kit::ConfirmRequest request { QStringLiteral("deleteMessage"), QStringLiteral("Delete Message"),
        QStringLiteral("Are you sure you want to delete this message?"), QStringLiteral("Delete") };
    auto asked = kit::showConfirmDialog(*layer, m_theme, request);
    const bool confirmed = co_await asked;
    // The dialog may have been open for long, so the controller is checked again before m_actions
    // is read.
    if (!confirmed || !guard || !m_actions.remove)
        co_return;
    QString failure;
    try {
        auto removed = m_actions.remove(messageId);
        co_await removed;
        // Reached only if the backend did not throw, so a refused deletion keeps the row in the
        // list.
        if (guard && m_actions.removed)
            m_actions.removed(messageId);
    } catch (...) {
        failure = utils::friendlyError(std::current_exception());
    }
    if (!failure.isEmpty() && guard && shown(messageId))
        tellUser(QStringLiteral("Failed to delete message. ") + failure);
}

} // namespace quenli::ui::messages
