/*
 * Lets the user pick friends by typing and sends each picked one a personal invite. A suggestion
 * taken by click or Enter goes through choose into m_chosen, and sendInvites hands those ids to
 * the caller's action one after another, then reloads the lists. The rows are throwaway widgets
 * rebuilt from m_chosen and m_suggestions, so a change of state is followed by refresh instead of
 * an edit to a row. A click on a row that the rebuild will delete is therefore answered through
 * the event queue.
 */
#include "ui/panels/invite_dialog.h"

#include "config/theme_manager.h"
#include "core/error_zone.h"
#include "ui/kit/adaptive_dialog.h"
#include "ui/kit/avatar.h"
#include "ui/kit/dialog_button.h"
#include "ui/kit/glyph_button.h"
#include "ui/kit/popup_placement.h"
#include "ui/kit/raised_card.h"
#include "ui/kit/snack_bar_host.h"
#include "ui/kit/text_field.h"
#include "ui/kit/text_styles.h"
#include "ui/kit/tinted_box.h"
#include "ui/panels/invite_dialog_p.h"
#include "ui/panels/invite_rules.h"
#include "ui/panels/panel_deps.h"
#include "utils/friendly_error.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QScrollArea>
#include <QVBoxLayout>

// The personal half of the invite dialog: who is offered, who is chosen, and the sending.

namespace quenli::ui::panels {

QCoro::Task<> InviteDialog::sendInvites()
{
    // m_sending turns away a second call while the first one is suspended in a send; an empty
    // choice ends here too, before the button goes busy.
    if (m_chosen.isEmpty() || m_sending)
        co_return;
    // Becomes null if the dialog is destroyed while a send is suspended. Both the failure path and
    // the success path look at it before they touch the button or show a message.
    QPointer<InviteDialog> guard(this);
    m_sending = true;
    m_send->setBusy(true);
    m_send->setEnabled(false);
    // A copy, because the loop is suspended between recipients and a click on a remove button can
    // change m_chosen in that time.
    const QStringList recipients = m_chosen;
    try {
        // One recipient at a time: with three chosen and the second failing, the exception leaves
        // the loop and the third is not tried.
        for (const QString &recipient : recipients) {
            auto send = m_actions.sendInvite(recipient);
            co_await std::move(send);
        }
    } catch (...) {
        if (!guard)
            co_return;
        m_sending = false;
        m_send->setBusy(false);
        m_send->setEnabled(true);
        kit::showQuenliSnackBar(this, utils::friendlyError(std::current_exception()));
        co_return;
    }
    if (!guard)
        co_return;
    m_sending = false;
    m_send->setBusy(false);
    m_send->setEnabled(true);
    m_chosen.clear();
    m_search->clear();
    m_query.clear();
    // Redraws the emptied choice at once; the invite lists are left to the reload that follows.
    refresh(false, true);
    co_await loadAll();
}

void InviteDialog::choose(const QString &userId)
{
    // Has to come before the refresh: Enter passes a reference into m_suggestions, and refresh
    // brings the suggestions up to date, so userId must not be read after it.
    m_chosen.append(userId);
    m_search->clear();
    m_query.clear();
    removeSuggestions();
    refresh(false, true);
}

void InviteDialog::askForUsers()
{
    QStringList wanted;
    // The id is marked before the request goes out, so a friend who is also the recipient of a
    // direct invite enters the list once.
    auto want = [&](const QString &id) {
        if (!m_people.users.contains(id) && !m_asked.contains(id)) {
            m_asked.insert(id);
            wanted.append(id);
        }
    };
    for (const QString &id : std::as_const(m_people.friendIds))
        want(id);
    for (const models::ServerInvite &invite : std::as_const(m_lists.direct)) {
        if (invite.recipientId)
            want(*invite.recipientId);
    }
    // Each missing user is asked for once: one without a row stays "...".
    if (!wanted.isEmpty() && m_actions.wantUsers)
        m_actions.wantUsers(wanted);
}

// Builds a row without a parent, so the caller must put it into a layout that adopts it. The
// trailing widget may be null; otherwise the row takes it over and deletes it with itself.
QWidget *InviteDialog::userRow(const QString &userId, QWidget *trailing)
{
    auto *row = new QWidget;
    row->setObjectName(QStringLiteral("invite.user:") + userId);
    auto *line = new QHBoxLayout(row);
    line->setContentsMargins(10, 4, 10, 4);
    line->setSpacing(10);
    const auto found = m_people.users.constFind(userId);
    if (found == m_people.users.cend()) {
        line->addWidget(new kit::TextLabel(m_theme, kit::TextRole::Body, QStringLiteral("..."), row), 1);
    } else {
        auto *avatar = new kit::Avatar(m_theme, row);
        avatar->setRadius(14);
        avatar->setPictures(m_pictures);
        avatar->setModel({ .name = shownName(*found),
            .path = found->avatarPath,
            .showStatus = false,
            .online = false,
            .status = std::nullopt });
        line->addWidget(avatar);
        auto *names = new QVBoxLayout;
        names->setSpacing(0);
        auto *name = new kit::TextLabel(m_theme, kit::TextRole::Body, shownName(*found), row);
        name->setObjectName(QStringLiteral("invite.userName"));
        auto *handle = new kit::TextLabel(m_theme, kit::TextRole::Caption, QStringLiteral("@") + found->username, row);
        names->addWidget(name);
        names->addWidget(handle);
        line->addLayout(names, 1);
    }
    if (trailing) {
        trailing->setParent(row);
        line->addWidget(trailing);
    }
    return row;
}

void InviteDialog::showChosen()
{
    detail::clearLayout(m_chosenList);
    m_chosenBox->setVisible(!m_chosen.isEmpty());
    for (const QString &id : std::as_const(m_chosen)) {
        auto *remove = new kit::GlyphButton(m_theme, kit::NavGlyph::Cross, QStringLiteral("Remove"), nullptr);
        remove->setObjectName(QStringLiteral("invite.unchoose:") + id);
        // The id is captured by value because the click comes after the loop has ended. The choice
        // changes immediately, and just the rebuilding of the rows waits.
        connect(remove, &QAbstractButton::clicked, this, [this, id] {
            m_chosen.removeAll(id);
            // Later: the button that took the click stands in the rows rebuilt.
            QMetaObject::invokeMethod(
                this, [this] { refresh(false, true); }, Qt::QueuedConnection);
        });
        auto *box = new kit::TintedBox(config::withOpacity(m_theme.current().extension.accent, 0.08));
        box->setObjectName(QStringLiteral("invite.chosen:") + id);
        auto *inside = new QVBoxLayout(box);
        inside->setContentsMargins(0, 0, 0, 0);
        inside->addWidget(userRow(id, remove));
        m_chosenList->addWidget(box);
    }
}

void InviteDialog::removeSuggestions()
{
    kit::removeFloating(m_floating);
    // suggestionList() returns this pointer, so it is emptied here and does not wait for the old
    // card's destruction.
    m_floating = nullptr;
}

void InviteDialog::updateSuggestions()
{
    // The old list goes first, so the early return below also serves to close it when nothing is
    // left to suggest.
    removeSuggestions();
    kit::Modal *modal = kit::enclosingModal(this);
    // The card becomes a child of this widget, so the position and the available height below are
    // measured in its coordinates. Inside a modal that is the modal, otherwise the window.
    QWidget *over = modal ? static_cast<QWidget *>(modal) : window();
    if (m_suggestions.isEmpty() || !m_search->isVisible() || !over)
        return;
    // Above everything in the window, under the field, as wide as it.
    const int top = m_search->mapTo(over, QPoint(0, m_search->height())).y() + 4;
    // With ample room, two suggestions give 112 pixels and five give 168, with the last two
    // reached by scrolling.
    const int height = suggestionListHeight(int(m_suggestions.size()), top, over->height());
    auto *card = new kit::RaisedCard(m_theme, 6, true, over);
    card->setObjectName(QStringLiteral("invite.suggestions"));
    auto *inside = new QVBoxLayout(card);
    inside->setContentsMargins(1, 1, 1, 1);
    auto *list = new QScrollArea(card);
    list->setFrameShape(QFrame::NoFrame);
    // The field keeps the keyboard while its drop-down is open.
    list->setFocusPolicy(Qt::NoFocus);
    list->setWidgetResizable(true);
    list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    list->viewport()->setAutoFillBackground(false);
    auto *column = new QWidget(list);
    auto *rows = new QVBoxLayout(column);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(0);
    for (const QString &id : std::as_const(m_suggestions)) {
        QWidget *row = userRow(id, nullptr);
        // Replaces the name userRow gave. eventFilter recognises the row by this prefix and reads
        // the user id from the rest, so both places must change together.
        row->setObjectName(QStringLiteral("invite.suggestion:") + id);
        // The same 56 that suggestionListHeight counts per row; a different height here would
        // leave a gap or cut a row.
        row->setFixedHeight(56);
        row->setCursor(Qt::PointingHandCursor);
        row->installEventFilter(this);
        rows->addWidget(row);
    }
    rows->addStretch(1);
    list->setWidget(column);
    // The card's colour shows through (setWidget turned the fill on).
    column->setAutoFillBackground(false);
    inside->addWidget(list);
    // The rows' height inside the 1-pixel border.
    kit::floatUnder(card, m_search, height + 2);
    card->show();
    card->raise();
    m_floating = card;
}

bool InviteDialog::eventFilter(QObject *watched, QEvent *event)
{
    // Enter takes the first suggestion. The key is swallowed even without one, so it does not
    // travel on to the field or its parents. choose can run directly because the field outlives
    // the rebuild, unlike a clicked row.
    if (watched == m_search && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            if (!m_suggestions.isEmpty())
                choose(m_suggestions.first());
            m_search->setFocus();
            return true;
        }
    }
    if (event->type() == QEvent::MouseButtonRelease
        && watched->objectName().startsWith(QLatin1String("invite.suggestion:"))) {
        // "invite.suggestion:42" gives "42". The id is copied out now because the row may be gone
        // when the queued call runs.
        const QString id = watched->objectName().mid(int(qstrlen("invite.suggestion:")));
        // Later: the row that took the click goes with the list.
        QMetaObject::invokeMethod(
            this, [this, id] { choose(id); }, Qt::QueuedConnection);
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace quenli::ui::panels
