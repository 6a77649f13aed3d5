/*
 * Turns one FriendsPageModel into widgets and turns clicks back into calls on FriendsPageActions.
 * Data comes in through setModel, which compares it with the stored model, then updates the chips,
 * both snapshot lists, the empty texts and the page shown in the stack. Each list is bound to a
 * scroll column by two callbacks, one that builds a row widget and one that gives an existing row
 * new data. Clicks don't change the stored model: they call the matching action, and the view
 * follows once setModel brings a changed model.
 */
#include "ui/panels/friends_page.h"

#include "config/theme_manager.h"
#include "ui/kit/dialog_button.h"
#include "ui/kit/nav_glyphs.h"
#include "ui/kit/scroll_column.h"
#include "ui/kit/spinner.h"
#include "ui/kit/text_styles.h"
#include "ui/panels/friend_rows.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace quenli::ui::panels {

namespace {

/// The large icon over an empty list's texts.
class EmptyIcon final : public QWidget {
public:
    // The theme is kept by reference, so it must outlive the widget. The fixed size is also the
    // size of the glyph, which is drawn over the whole rect.
    EmptyIcon(config::ThemeManager &theme, QWidget *parent)
        : QWidget(parent)
        , m_theme(theme)
    {
        setFixedSize(64, 64);
    }

    void setGlyph(kit::NavGlyph glyph)
    {
        m_glyph = glyph;
        update();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        // The colour is looked up at each paint and not stored, so a repaint picks up the current
        // theme. Half opacity keeps the icon fainter than the muted texts below it.
        QPainter p(this);
        kit::paintNavGlyph(
            p, m_glyph, QRectF(rect()), config::withOpacity(m_theme.current().extension.mutedForeground, 0.5));
    }

private:
    config::ThemeManager &m_theme;
    kit::NavGlyph m_glyph = kit::NavGlyph::People;
};

} // namespace

// The stack is created before the spinner, the empty page and the two columns because they take it
// as parent. An action left unset is allowed, since each handler tests its std::function before
// calling it.
FriendsPage::FriendsPage(
    config::ThemeManager &theme, FriendsPageActions actions, kit::AvatarPictures *pictures, QWidget *parent)
    : QWidget(parent)
    , m_theme(theme)
    , m_actions(std::move(actions))
    , m_pictures(pictures)
    , m_add(new kit::DialogButton(theme, QStringLiteral("Add Friend"), kit::DialogButton::Style::Filled, this))
    , m_stack(new QStackedWidget(this))
    , m_spinner(new kit::Spinner(theme, m_stack))
    , m_empty(new QWidget(m_stack))
    , m_emptyTitle(new kit::TextLabel(theme, kit::TextRole::Lead, {}, m_empty))
    , m_emptyHint(new kit::TextLabel(theme, kit::TextRole::Body, {}, m_empty))
    , m_friendList(new kit::ScrollColumn(m_stack))
    , m_pendingList(new kit::ScrollColumn(m_stack))
    , m_friends(new kit::SnapshotListModel<FriendRowModel>({}, this))
    , m_pending(new kit::SnapshotListModel<PendingRowModel>({}, this))
{
    setObjectName(QStringLiteral("friendsPage"));
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);

    auto *header = new QWidget(this);
    header->setObjectName(QStringLiteral("friendsPage.header"));
    header->setFixedHeight(52);
    auto *bar = new QHBoxLayout(header);
    bar->setContentsMargins(16, 0, 16, 0);
    bar->setSpacing(8);
    // The order must match the values of FriendsFilter. Both chip() and setModel use the enum
    // value as an index into m_chips, so Pending, value 2, has to be the third chip.
    const std::pair<FriendsFilter, QString> chips[] = { { FriendsFilter::All, QStringLiteral("All") },
        { FriendsFilter::Online, QStringLiteral("Online") }, { FriendsFilter::Pending, QStringLiteral("Pending") } };
    for (const auto &[filter, label] : chips) {
        auto *chip = new FilterChip(theme, label, header);
        chip->setObjectName(QStringLiteral("friendsPage.chip:") + label);
        // The chip is set back to what the model says before the action runs. With All current, a
        // click on "Pending" leaves that chip unchecked until setModel arrives with the filter
        // Pending, so the chips and the list below can't disagree.
        connect(chip, &QAbstractButton::clicked, this, [this, chip, filter = filter] {
            chip->setChecked(m_model.filter == filter);
            if (m_actions.setFilter)
                m_actions.setFilter(filter);
        });
        bar->addWidget(chip);
        m_chips.append(chip);
    }
    bar->addStretch(1);
    m_add->setObjectName(QStringLiteral("friendsPage.addFriend"));
    m_add->setGlyph(kit::NavGlyph::PersonAdd);
    connect(m_add, &QAbstractButton::clicked, this, [this] {
        if (m_actions.addFriend)
            m_actions.addFriend();
    });
    bar->addWidget(m_add);
    outer->addWidget(header);
    outer->addWidget(m_stack, 1);

    m_spinner->setObjectName(QStringLiteral("friendsPage.loading"));
    m_empty->setObjectName(QStringLiteral("friendsPage.empty"));
    auto *empty = new QVBoxLayout(m_empty);
    // This stretch and the one after the texts share the spare height, which centres the icon and
    // texts vertically.
    empty->addStretch(1);
    m_emptyIcon = new EmptyIcon(theme, m_empty);
    m_emptyIcon->setObjectName(QStringLiteral("friendsPage.emptyIcon"));
    empty->addWidget(m_emptyIcon, 0, Qt::AlignHCenter);
    for (kit::TextLabel *text : { m_emptyTitle, m_emptyHint }) {
        text->setColor(kit::TextColor::Muted);
        text->setAlignment(Qt::AlignHCenter);
        empty->addWidget(text);
    }
    m_emptyTitle->setObjectName(QStringLiteral("friendsPage.emptyTitle"));
    m_emptyHint->setObjectName(QStringLiteral("friendsPage.emptyHint"));
    empty->addStretch(1);

    m_friendList->setObjectName(QStringLiteral("friendsPage.friends"));
    m_friendList->column()->setContentsMargins(8, 8, 8, 8);
    // The first callback builds the widget for a row index, the second refreshes a widget that
    // already exists. Both read from m_friends, so the index refers to that list and not to
    // m_model.
    m_friendList->bind(
        m_friends,
        [this](int at) {
            auto *row = new FriendRow(m_theme, m_pictures);
            row->setModel(m_friends->row(at));
            row->setObjectName(QStringLiteral("friendRow:") + row->model().id);
            // The handlers capture the row and read row->model() when the signal comes, not when
            // the row is built. After a refresh they therefore pass on the friend's current data,
            // such as a new name or call state.
            connect(row, &FriendRow::messageRequested, this, [this, row] {
                if (m_actions.openConversation)
                    m_actions.openConversation(row->model());
            });
            connect(row, &FriendRow::profileRequested, this, [this, row] {
                if (m_actions.openProfile)
                    m_actions.openProfile(row->model());
            });
            connect(row, &FriendRow::moreRequested, this, [this, row](QPoint at) {
                if (m_actions.openMore)
                    m_actions.openMore(row->model(), at);
            });
            return row;
        },
        [this](QWidget *widget, int at) { static_cast<FriendRow *>(widget)->setModel(m_friends->row(at)); });

    m_pendingList->setObjectName(QStringLiteral("friendsPage.pending"));
    m_pendingList->column()->setContentsMargins(8, 0, 8, 8);
    m_pendingList->bind(
        m_pending,
        [this](int at) {
            // The kind is a constructor argument because it decides which buttons the row has.
            // Section labels go through here too, as rows of the same list.
            const PendingRowModel &model = m_pending->row(at);
            auto *row = new PendingRow(m_theme, m_pictures, model.kind);
            row->setModel(model);
            row->setObjectName(QStringLiteral("pendingRow:") + model.id);
            // Shared by the three buttons: it skips an unset action and otherwise passes the row's
            // id, which is the friendship id for a request.
            auto run = [this, row](const std::function<void(const QString &)> &action) {
                if (action)
                    action(row->model().id);
            };
            connect(row, &PendingRow::accepted, this, [this, run] { run(m_actions.accept); });
            connect(row, &PendingRow::declined, this, [this, run] { run(m_actions.decline); });
            connect(row, &PendingRow::cancelled, this, [this, run] { run(m_actions.cancel); });
            return row;
        },
        [this](QWidget *widget, int at) { static_cast<PendingRow *>(widget)->setModel(m_pending->row(at)); });

    // Pages are later chosen by pointer, so their order in the stack has no meaning.
    for (QWidget *page :
        { m_spinner, m_empty, static_cast<QWidget *>(m_friendList), static_cast<QWidget *>(m_pendingList) })
        m_stack->addWidget(page);
    m_model.state = FriendsPageModel::State::Ready; // differs from the first model, so it applies
    // Applying the default model here brings the header, stack and texts into the signed-out state
    // through the same path as later updates.
    setModel({});
}

// Brings every part of the page in line with the model. An equal model returns at once, so callers
// can pass the same state repeatedly without touching the rows.
void FriendsPage::setModel(const FriendsPageModel &model)
{
    if (model == m_model)
        return;
    m_model = model;
    const bool ready = m_model.state == FriendsPageModel::State::Ready;
    for (int i = 0; i < m_chips.size(); ++i)
        m_chips.at(i)->setChecked(int(m_model.filter) == i);
    chip(FriendsFilter::Pending)->setCount(m_model.pendingCount);
    // The three states differ in what is visible: Empty hides both header and stack, Loading shows
    // the stack alone with its spinner, and Ready shows both. The header is reached as the parent
    // of the "Add Friend" button.
    m_stack->setVisible(m_model.state != FriendsPageModel::State::Empty);
    m_add->parentWidget()->setVisible(ready);

    m_friends->setRows(m_model.friends);
    m_pending->setRows(m_model.pending);
    m_emptyTitle->setText(m_model.emptyTitle);
    m_emptyHint->setText(m_model.emptyHint);
    // Hidden when it has no text, as for "No friends online", so that it takes no space in the
    // layout.
    m_emptyHint->setVisible(!m_model.emptyHint.isEmpty());
    // The member is declared as a plain QWidget because EmptyIcon is local to this file. The cast
    // holds as the constructor puts nothing else there.
    static_cast<EmptyIcon *>(m_emptyIcon)
        ->setGlyph(m_model.filter == FriendsFilter::Pending ? kit::NavGlyph::Envelope : kit::NavGlyph::People);
    // The order of the tests matters: loading wins over the texts, and a title wins over the
    // lists. A list without rows but also without a title still shows the list page, which happens
    // when none of its users are cached yet.
    if (!ready)
        m_stack->setCurrentWidget(m_spinner);
    else if (!m_model.emptyTitle.isEmpty())
        m_stack->setCurrentWidget(m_empty);
    else
        m_stack->setCurrentWidget(m_model.filter == FriendsFilter::Pending ? static_cast<QWidget *>(m_pendingList)
                                                                           : static_cast<QWidget *>(m_friendList));
}

FilterChip *FriendsPage::chip(FriendsFilter filter) const
{
    return m_chips.at(int(filter));
}

QAbstractButton *FriendsPage::addFriendButton() const
{
    return m_add;
}

// Gives nullptr for an id without a row in the list. The lookup goes by the model list, so it also
// works while another page of the stack is showing.
FriendRow *FriendsPage::friendRow(const QString &friendId) const
{
    const int at = m_friends->indexOf(friendId);
    return at < 0 ? nullptr : static_cast<FriendRow *>(m_friendList->rowWidget(at));
}

PendingRow *FriendsPage::pendingRow(const QString &id) const
{
    const int at = m_pending->indexOf(id);
    return at < 0 ? nullptr : static_cast<PendingRow *>(m_pendingList->rowWidget(at));
}

// Goes by the page that is current in the stack, so it gives nothing while the spinner or the
// empty texts show. Under Pending the section labels count as rows: one incoming request with id
// "f1" gives "incoming", "f1".
QStringList FriendsPage::shownIds() const
{
    QStringList ids;
    if (m_stack->currentWidget() == m_friendList) {
        for (const FriendRowModel &row : m_friends->rows())
            ids.append(row.id);
    } else if (m_stack->currentWidget() == m_pendingList) {
        for (const PendingRowModel &row : m_pending->rows())
            ids.append(row.id);
    }
    return ids;
}

} // namespace quenli::ui::panels
