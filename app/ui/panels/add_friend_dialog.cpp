/*
 * Lets the user find someone by name and closes with the username to send a friend request to.
 * Typing restarts a timer; when it fires, a coroutine runs the supplied search and stores the
 * rows, and these are drawn as a list floating under the field. A click on a row comes back
 * through the event filter and fills the field, remembering the row's user id until the next edit
 * or the next results. Submitting reads the field, not the list, so a name that was typed and
 * never picked works too. The floating list lives outside the dialog's own widgets, so each way
 * out takes it down explicitly.
 */
#include "ui/panels/add_friend_dialog.h"

#include "config/theme_manager.h"
#include "core/error_zone.h"
#include "ui/kit/adaptive_dialog.h"
#include "ui/kit/avatar.h"
#include "ui/kit/dialog_button.h"
#include "ui/kit/nav_glyphs.h"
#include "ui/kit/popup_placement.h"
#include "ui/kit/raised_card.h"
#include "ui/kit/text_field.h"
#include "ui/kit/text_styles.h"

#include <QAction>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QScrollArea>
#include <QVBoxLayout>

namespace quenli::ui::panels {

namespace {

constexpr int kFieldWidth = 400;
constexpr int kRowHeight = 48;
constexpr int kListMaxHeight = 200;
// A suggestion row carries its user id in its object name, after this prefix. The closing colon
// matters: it keeps "addFriend.suggestions" and "addFriend.suggestionName" from passing for rows.
const QString kRowPrefix = QStringLiteral("addFriend.suggestion:");

// A missing key, or a value that is not a JSON string, gives an empty string; a numeric id would
// therefore read as empty.
QString text(const QJsonObject &row, QLatin1String key)
{
    return row.value(key).toString();
}

} // namespace

AddFriendDialog::AddFriendDialog(config::ThemeManager &theme, kit::AvatarPictures *pictures, core::ErrorZone &zone,
    AddFriendActions actions, std::chrono::milliseconds searchDelay, QWidget *parent)
    : QWidget(parent)
    , m_theme(theme)
    , m_pictures(pictures)
    , m_zone(zone)
    , m_actions(std::move(actions))
    , m_field(new kit::TextField(theme, QStringLiteral("Search by username or display name")))
    , m_cancel(new kit::DialogButton(theme, QStringLiteral("Cancel"), kit::DialogButton::Style::Text))
    , m_send(new kit::DialogButton(theme, QStringLiteral("Send Request"), kit::DialogButton::Style::Filled))
    , m_room(new QWidget)
{
    setObjectName(QStringLiteral("addFriend"));
    m_field->setObjectName(QStringLiteral("addFriend.field"));
    m_field->setFixedWidth(kFieldWidth);
    m_field->setHintOpacity(0.4);
    m_field->addAction(kit::navGlyphIcon(kit::NavGlyph::Search, theme.current().extension.mutedForeground),
        QLineEdit::LeadingPosition);
    m_cancel->setObjectName(QStringLiteral("addFriend.cancel"));
    m_send->setObjectName(QStringLiteral("addFriend.send"));
    auto *body = new QWidget;
    auto *bodyColumn = new QVBoxLayout(body);
    bodyColumn->setContentsMargins(0, 0, 0, 0);
    bodyColumn->setSpacing(0);
    bodyColumn->addWidget(m_field);
    m_room->setParent(body);
    // An empty strip under the field, closed until a list is shown. Opening it makes the dialog
    // taller, so the floating list has space to cover.
    m_room->setFixedHeight(0);
    bodyColumn->addWidget(m_room);
    auto *frame
        = new kit::AdaptiveDialogContent(theme, QStringLiteral("Add Friend"), body, { m_cancel, m_send }, false, this);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(frame);

    m_timer.setSingleShot(true);
    // Never early: the pause is what keeps a burst of keystrokes to one search.
    m_timer.setTimerType(Qt::PreciseTimer);
    m_timer.setInterval(searchDelay);
    connect(&m_timer, &QTimer::timeout, this, [this] { core::detach(m_zone, search(m_query)); });
    // Only the user's edits: a picked suggestion filling the field is none.
    connect(m_field, &QLineEdit::textEdited, this, &AddFriendDialog::onSearchChanged);
    connect(m_cancel, &QAbstractButton::clicked, this, [this] {
        removeOverlay();
        kit::dismissDialog(this);
    });
    connect(m_send, &QAbstractButton::clicked, this, &AddFriendDialog::submit);
    m_field->installEventFilter(this);
}

// The list's parent is the modal or the window, so destroying the dialog's children would not take
// it along.
AddFriendDialog::~AddFriendDialog()
{
    m_timer.stop();
    removeOverlay();
}

void AddFriendDialog::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Focus is asked for on the next turn of the event loop, once showing is done. With the field
    // as context, the call is dropped if the field is gone by then.
    QTimer::singleShot(0, m_field, [field = m_field] { field->setFocus(Qt::OtherFocusReason); });
}

void AddFriendDialog::onSearchChanged(const QString &typed)
{
    m_timer.stop();
    // An edit after a pick names someone else, or no one yet.
    m_chosenId.reset();
    // Counted untrimmed: "a" closes the list at once, while "an" starts the wait and leaves the
    // earlier list up until new rows arrive.
    if (typed.size() >= 2) {
        m_query = typed;
        m_timer.start();
        return;
    }
    m_suggestions.clear();
    removeOverlay();
}

// Takes the query by value, since the coroutine's frame must own it while suspended; `find` is a
// local copy for the same reason, as the dialog may be destroyed during the wait.
QCoro::Task<> AddFriendDialog::search(QString query)
{
    QPointer<AddFriendDialog> guard(this);
    auto find = m_actions.search;
    if (!find)
        co_return;
    // A failed search changes nothing here; the error zone logs it.
    QList<QJsonObject> rows = co_await find(query);
    // Members may be touched after the wait only once this check has passed.
    if (!guard)
        co_return;
    m_suggestions = std::move(rows);
    m_chosenId.reset();
    updateOverlay();
}

// Looks the id up in the current suggestions, as the call arrives queued and the list may have
// changed since the click. An id no longer there does nothing.
void AddFriendDialog::choose(const QString &userId)
{
    for (const QJsonObject &row : std::as_const(m_suggestions)) {
        if (text(row, QLatin1String("id")) != userId)
            continue;
        m_chosenId = userId;
        m_field->setText(text(row, QLatin1String("username")));
        removeOverlay();
        return;
    }
}

void AddFriendDialog::submit()
{
    // "  ann " is sent as "ann"; blanks alone leave the dialog open. The "userId" key is present
    // only when a pick still stands.
    const QString username = m_field->text().trimmed();
    if (username.isEmpty())
        return;
    removeOverlay();
    m_timer.stop();
    QVariantMap result { { QStringLiteral("username"), username } };
    if (m_chosenId)
        result.insert(QStringLiteral("userId"), *m_chosenId);
    kit::finishDialog(this, result);
}

void AddFriendDialog::removeOverlay()
{
    kit::removeFloating(m_floating);
    m_floating = nullptr;
    m_room->setFixedHeight(0);
}

// Builds the list anew from `m_suggestions` each time. The old one goes first, so an empty result
// ends with no list and the room closed.
void AddFriendDialog::updateOverlay()
{
    removeOverlay();
    kit::Modal *modal = kit::enclosingModal(this);
    // The card is a child of the modal, or of the window when there is none, so the dialog's
    // layout neither places nor clips it.
    QWidget *over = modal ? static_cast<QWidget *>(modal) : window();
    if (m_suggestions.isEmpty() || !m_field->isVisible() || !over)
        return;
    auto *card = new kit::RaisedCard(m_theme, 8, false, over);
    card->setObjectName(QStringLiteral("addFriend.suggestions"));
    // A press in the list would hand the focus to the modal under it; the
    // field keeps it, so typing after a pick edits the picked name.
    card->setFocusPolicy(Qt::ClickFocus);
    card->setFocusProxy(m_field);
    auto *inside = new QVBoxLayout(card);
    inside->setContentsMargins(0, 4, 0, 4);
    auto *scroll = new QScrollArea(card);
    scroll->setFrameShape(QFrame::NoFrame);
    // The field keeps the keyboard while its drop-down is open.
    scroll->setFocusPolicy(Qt::NoFocus);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->viewport()->setAutoFillBackground(false);
    auto *column = new QWidget(scroll);
    auto *rows = new QVBoxLayout(column);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(0);
    for (const QJsonObject &suggestion : std::as_const(m_suggestions)) {
        const QString username = text(suggestion, QLatin1String("username"));
        const QString displayName = text(suggestion, QLatin1String("display_name"));
        // Without a display name, the username stands on both lines of the row.
        const QString shown = displayName.isEmpty() ? username : displayName;
        auto *row = new QWidget(column);
        row->setObjectName(kRowPrefix + text(suggestion, QLatin1String("id")));
        row->setFixedHeight(kRowHeight);
        row->setCursor(Qt::PointingHandCursor);
        auto *line = new QHBoxLayout(row);
        line->setContentsMargins(12, 4, 12, 4);
        line->setSpacing(10);
        auto *avatar = new kit::Avatar(m_theme, row);
        avatar->setRadius(14);
        avatar->setPictures(m_pictures);
        const QString path = text(suggestion, QLatin1String("avatar_path"));
        avatar->setModel({ shown, path.isEmpty() ? std::nullopt : std::optional(path), false, false, std::nullopt });
        line->addWidget(avatar);
        auto *names = new QVBoxLayout;
        names->setSpacing(0);
        auto *name = new kit::TextLabel(m_theme, kit::TextRole::Body, shown, row);
        name->setObjectName(QStringLiteral("addFriend.suggestionName"));
        QFont medium = name->font();
        medium.setWeight(QFont::Medium);
        name->setFont(medium);
        auto *handle = new kit::TextLabel(m_theme, kit::TextRole::Small, username, row);
        handle->setColor(kit::TextColor::Muted);
        names->addWidget(name);
        names->addWidget(handle);
        line->addLayout(names, 1);
        row->installEventFilter(this);
        rows->addWidget(row);
    }
    rows->addStretch(1);
    scroll->setWidget(column);
    // The card's colour shows through (setWidget turned the fill on).
    column->setAutoFillBackground(false);
    inside->addWidget(scroll);
    // The 8 is the card's 4 pixel margins above and below. Three rows give 3 × 48 + 8 = 152; four
    // give exactly 200; from five on the height stays 200 and the list scrolls.
    const int listHeight = std::min(kListMaxHeight, int(m_suggestions.size()) * kRowHeight + 8);
    m_room->setFixedHeight(listHeight + 4);
    m_floating = card;
    // The dialog recentres as the room for the drop-down opens: it follows.
    kit::floatUnder(card, m_field, listHeight);
    card->show();
    card->raise();
}

// Serves two kinds of watched object: the field, for its key presses, and the suggestion rows, for
// mouse releases.
bool AddFriendDialog::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_field && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        // Only "Send Request" sends.
        if (key == Qt::Key_Return || key == Qt::Key_Enter)
            return true;
    }
    if (event->type() == QEvent::MouseButtonRelease && watched->objectName().startsWith(kRowPrefix)) {
        // "addFriend.suggestion:42" gives "42". The id is copied into the queued call, which
        // therefore needs nothing from the row.
        const QString id = watched->objectName().mid(kRowPrefix.size());
        // Later: the row that took the click goes with the list.
        QMetaObject::invokeMethod(
            this, [this, id] { choose(id); }, Qt::QueuedConnection);
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace quenli::ui::panels
