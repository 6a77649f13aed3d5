/*
 * Builds the server invite dialog and runs its requests: making a code, listing and expiring
 * invites, and sending them to chosen users. The constructor creates the widget tree once;
 * afterwards clicks and finished requests change member state, then showCode or refresh brings the
 * widgets in line with it. The requests are coroutines over the callbacks in m_actions, and they
 * check a guard after waiting because the dialog can be destroyed meanwhile. Making or expiring an
 * invite successfully leads to loadAll, which replaces m_lists and has the rows rebuilt instead of
 * edited in place.
 */
#include "ui/panels/invite_dialog.h"

#include "config/theme_manager.h"
#include "core/clock.h"
#include "core/error_zone.h"
#include "core/errors.h"
#include "ui/kit/adaptive_dialog.h"
#include "ui/kit/dialog_button.h"
#include "ui/kit/glyph_button.h"
#include "ui/kit/nav_glyphs.h"
#include "ui/kit/snack_bar_host.h"
#include "ui/kit/spinner.h"
#include "ui/kit/text_field.h"
#include "ui/kit/text_styles.h"
#include "ui/kit/tinted_box.h"
#include "ui/panels/invite_dialog_p.h"
#include "ui/panels/invite_rules.h"
#include "utils/friendly_error.h"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

namespace quenli::ui::panels {

namespace {

constexpr int kBodyWidth = 380;
constexpr int kListHeight = 140;

kit::TextLabel *sectionLabel(config::ThemeManager &theme, const QString &text, QWidget *parent)
{
    auto *label = new kit::TextLabel(theme, kit::TextRole::Section, text.toUpper(), parent);
    QFont f = label->font();
    f.setPixelSize(11);
    f.setWeight(QFont::Bold);
    f.setLetterSpacing(QFont::AbsoluteSpacing, 0.5);
    label->setFont(f);
    return label;
}

/// A box of at most 140 pixels whose rows scroll inside it.
QScrollArea *boundedList(QVBoxLayout **rows, const QString &name, QWidget *parent)
{
    auto *area = new QScrollArea(parent);
    area->setObjectName(name);
    area->setFrameShape(QFrame::NoFrame);
    area->setWidgetResizable(true);
    area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    area->setMaximumHeight(kListHeight);
    area->viewport()->setAutoFillBackground(false);
    // The layout handed out through `rows` belongs to this column, and the column to the area, so
    // the caller's pointer is good for as long as the area lives and must not be deleted
    // separately.
    auto *column = new QWidget(area);
    column->setAutoFillBackground(false);
    *rows = new QVBoxLayout(column);
    (*rows)->setContentsMargins(0, 0, 0, 0);
    (*rows)->setSpacing(4);
    area->setWidget(column);
    // The area fills the widget it is given; the box's own tint shows through.
    column->setAutoFillBackground(false);
    return area;
}

/// The dialog's body: as tall as the frame allows, 600 at most, scrolling inside.
class BodyScroll final : public QScrollArea {
public:
    // The extra 12 pixels match the fixed width the constructor gives the scroll area, leaving a
    // strip beside the 380-pixel body.
    QSize sizeHint() const override { return { kBodyWidth + 12, 600 }; }
};

} // namespace

// Keeps the alpha, which a plain name() would drop: white at alpha 128 becomes "#80ffffff", a form
// Qt style sheets read as alpha first.
QString detail::cssColor(const QColor &color)
{
    return color.name(QColor::HexArgb);
}

// takeAt only detaches an item, so both the widget and the item have to be deleted here. The
// widgets go at once, not through deleteLater, so pointers to old rows are dead after the call.
// Widgets inside a nested layout would not be reached; the rows must be added as widgets.
void detail::clearLayout(QVBoxLayout *layout)
{
    while (QLayoutItem *item = layout->takeAt(0)) {
        delete item->widget();
        delete item;
    }
}

// Creates every section top to bottom, then sets the first visible state. The helpers called at
// the end use the member widgets and row layouts directly, so they can run only once all of these
// exist.
InviteDialog::InviteDialog(config::ThemeManager &theme, kit::AvatarPictures *pictures, const core::Clock &clock,
    core::ErrorZone &zone, const QString &serverName, InviteDialogActions actions, QWidget *parent)
    : QWidget(parent)
    , m_theme(theme)
    , m_pictures(pictures)
    , m_clock(clock)
    , m_zone(zone)
    , m_actions(std::move(actions))
    , m_expiry(kDefaultInviteExpiry)
{
    setObjectName(QStringLiteral("invite"));
    const auto &colors = theme.current().extension;

    auto *scroll = new BodyScroll;
    scroll->setObjectName(QStringLiteral("invite.body"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setFixedWidth(kBodyWidth + 12);
    scroll->setMaximumHeight(600);
    scroll->viewport()->setAutoFillBackground(false);
    auto *body = new QWidget(scroll);
    body->setAutoFillBackground(false);
    body->setFixedWidth(kBodyWidth);
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    scroll->setWidget(body);
    // setWidget switches auto-fill on for the widget it takes, so it has to be switched off again
    // after that call, not just before it.
    body->setAutoFillBackground(false);

    // Invite code: the lifetime, the code box and its buttons.
    column->addWidget(sectionLabel(theme, QStringLiteral("Invite Code"), body));
    column->addSpacing(8);
    auto *selector = new QWidget(body);
    auto *segments = new QHBoxLayout(selector);
    segments->setContentsMargins(0, 0, 0, 0);
    segments->setSpacing(0);
    segments->addStretch(1);
    // A button group is exclusive by default, so checking one lifetime unchecks the others and a
    // click cannot leave none checked.
    auto *group = new QButtonGroup(this);
    for (const InviteExpiryOption &option : inviteExpiryOptions()) {
        auto *segment = new QPushButton(option.label, selector);
        segment->setObjectName(QStringLiteral("invite.expiry:") + option.choice);
        segment->setCheckable(true);
        segment->setChecked(option.choice == m_expiry);
        segment->setCursor(Qt::PointingHandCursor);
        // showCode disables the segments while a code is shown. The checked one then keeps its
        // tinted fill and only its text fades, so the lifetime picked stays readable.
        segment->setStyleSheet(QStringLiteral(
            "QPushButton { border: 1px solid %1; padding: 6px 12px; color: %2; background: transparent; }"
            "QPushButton:checked { background: %3; }"
            "QPushButton:disabled { color: %4; }")
                                   .arg(detail::cssColor(config::withOpacity(colors.mutedForeground, 0.4)),
                                       detail::cssColor(theme.current().onSurface),
                                       detail::cssColor(config::withOpacity(colors.accent, 0.25)),
                                       detail::cssColor(config::withOpacity(colors.mutedForeground, 0.5))));
        group->addButton(segment);
        // The choice is captured by value because `option` is gone once the loop ends. The click
        // only records it; generateCode reads m_expiry when a request starts.
        connect(segment, &QPushButton::clicked, this, [this, choice = option.choice] { m_expiry = choice; });
        segments->addWidget(segment);
        m_expiryButtons.append(segment);
    }
    segments->addStretch(1);
    column->addWidget(selector);
    column->addSpacing(8);

    auto *codeBox = new kit::TintedBox(
        config::withOpacity(colors.mutedForeground, 0.06), config::withOpacity(colors.mutedForeground, 0.15), 8);
    codeBox->setParent(body);
    codeBox->setObjectName(QStringLiteral("invite.codeBox"));
    codeBox->setFixedHeight(44);
    auto *codeRow = new QHBoxLayout(codeBox);
    codeRow->setContentsMargins(12, 0, 12, 0);
    m_noCode = new QLabel(QStringLiteral("No code generated"), codeBox);
    m_noCode->setObjectName(QStringLiteral("invite.noCode"));
    m_noCode->setFont(kit::sizedFont(m_noCode->font(), 14, QFont::Normal));
    QPalette faint = m_noCode->palette();
    faint.setColor(QPalette::WindowText, config::withOpacity(colors.mutedForeground, 0.4));
    m_noCode->setPalette(faint);
    m_codeText = new QLabel(codeBox);
    m_codeText->setObjectName(QStringLiteral("invite.code"));
    // Plain text keeps Qt from reading markup into a code that happens to look like rich text.
    m_codeText->setTextFormat(Qt::PlainText);
    m_codeText->setTextInteractionFlags(Qt::TextSelectableByMouse);
    QFont mono(QStringLiteral("monospace"));
    mono.setStyleHint(QFont::Monospace);
    mono.setPixelSize(14);
    mono.setWeight(QFont::DemiBold);
    mono.setLetterSpacing(QFont::AbsoluteSpacing, 2);
    m_codeText->setFont(mono);
    m_copy = new kit::GlyphButton(theme, kit::NavGlyph::Copy, QStringLiteral("Copy to clipboard"), codeBox);
    m_copy->setObjectName(QStringLiteral("invite.copy"));
    // Both labels sit in the same row and showCode makes just one of them visible, so the box
    // keeps its place and height with and without a code.
    codeRow->addWidget(m_noCode);
    codeRow->addWidget(m_codeText, 1);
    codeRow->addWidget(m_copy);
    column->addWidget(codeBox);
    column->addSpacing(8);
    connect(m_copy, &QAbstractButton::clicked, this, [this] {
        if (!m_code)
            return;
        // The clipboard text carries a prefix that the label does not show: the code AB12 is
        // copied as "invite:AB12".
        if (m_actions.copy)
            m_actions.copy(QStringLiteral("invite:") + *m_code);
        kit::showQuenliSnackBar(this, QStringLiteral("Invite code copied!"));
    });

    auto *buttons = new QHBoxLayout;
    m_newCode = new kit::DialogButton(theme, QStringLiteral("Generate new code"), kit::DialogButton::Style::Text, body);
    m_newCode->setObjectName(QStringLiteral("invite.newCode"));
    m_generate = new kit::DialogButton(theme, QStringLiteral("Generate Code"), kit::DialogButton::Style::Filled, body);
    m_generate->setObjectName(QStringLiteral("invite.generate"));
    // Never enabled again: this button is only a status shown in the place of m_generate while a
    // code exists.
    m_generated
        = new kit::DialogButton(theme, QStringLiteral("Code Generated"), kit::DialogButton::Style::Filled, body);
    m_generated->setObjectName(QStringLiteral("invite.generated"));
    m_generated->setEnabled(false);
    m_generated->setInk(colors.mutedForeground);
    buttons->addWidget(m_newCode);
    buttons->addStretch(1);
    buttons->addWidget(m_generate);
    buttons->addWidget(m_generated);
    column->addLayout(buttons);
    connect(m_generate, &QAbstractButton::clicked, this, [this] { core::detach(m_zone, generateCode()); });
    // Only the dialog's own copy of the code is dropped. No action is called, so the invite stays
    // valid and stays listed under the active codes; the lifetime can be chosen again.
    connect(m_newCode, &QAbstractButton::clicked, this, [this] {
        m_code.reset();
        showCode();
    });

    column->addSpacing(20);
    column->addWidget(sectionLabel(theme, QStringLiteral("Active Codes"), body));
    column->addSpacing(8);
    column->addWidget(boundedList(&m_active, QStringLiteral("invite.active"), body));

    // Personal invites.
    column->addSpacing(20);
    column->addWidget(sectionLabel(theme, QStringLiteral("Send to User"), body));
    column->addSpacing(8);
    m_search = new kit::TextField(theme, QStringLiteral("Search by name or username"), body);
    m_search->setObjectName(QStringLiteral("invite.search"));
    m_search->setHintOpacity(-1);
    m_search->addAction(kit::navGlyphIcon(kit::NavGlyph::Search, colors.mutedForeground), QLineEdit::LeadingPosition);
    m_search->installEventFilter(this);
    column->addWidget(m_search);
    // Typing changes nothing but the query, so both flags are false and the invite and chosen rows
    // are left alone on each keystroke. Trimming makes " ann " search for "ann", and spaces alone
    // count as an empty query.
    connect(m_search, &QLineEdit::textChanged, this, [this](const QString &text) {
        m_query = text.trimmed();
        refresh(false, false);
    });

    m_chosenBox = new QWidget(body);
    auto *chosenColumn = new QVBoxLayout(m_chosenBox);
    chosenColumn->setContentsMargins(0, 8, 0, 0);
    chosenColumn->setSpacing(8);
    chosenColumn->addWidget(boundedList(&m_chosenList, QStringLiteral("invite.chosen"), m_chosenBox));
    auto *sendRow = new QHBoxLayout;
    auto *clearChosen
        = new kit::DialogButton(theme, QStringLiteral("Clear"), kit::DialogButton::Style::Text, m_chosenBox);
    clearChosen->setObjectName(QStringLiteral("invite.clear"));
    m_send = new kit::DialogButton(theme, QStringLiteral("Send"), kit::DialogButton::Style::Filled, m_chosenBox);
    m_send->setObjectName(QStringLiteral("invite.send"));
    sendRow->addWidget(clearChosen);
    sendRow->addStretch(1);
    sendRow->addWidget(m_send);
    chosenColumn->addLayout(sendRow);
    column->addWidget(m_chosenBox);
    // The invite lists do not depend on the choice, so only the chosen rows and the suggestions
    // are brought up to date.
    connect(clearChosen, &QAbstractButton::clicked, this, [this] {
        m_chosen.clear();
        refresh(false, true);
    });
    connect(m_send, &QAbstractButton::clicked, this, [this] { core::detach(m_zone, sendInvites()); });

    column->addSpacing(20);
    column->addWidget(sectionLabel(theme, QStringLiteral("Pending Invites"), body));
    column->addSpacing(8);
    column->addWidget(boundedList(&m_pending, QStringLiteral("invite.pending"), body));

    m_error = new kit::TextLabel(theme, kit::TextRole::Small, {}, body);
    m_error->setObjectName(QStringLiteral("invite.error"));
    m_error->setWordWrap(true);
    QPalette red = m_error->palette();
    red.setColor(QPalette::WindowText, QColor(0xFFF44336));
    m_error->setPalette(red);
    m_error->hide();
    column->addSpacing(8);
    column->addWidget(m_error);
    column->addStretch(1);

    auto *frame
        = new kit::AdaptiveDialogContent(theme, QStringLiteral("Invite to ") + serverName, scroll, {}, true, this);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(frame);

    // The order matters for the first view: m_loaded is still false, so refresh puts spinners into
    // both lists, and loadAll replaces them when its result arrives.
    showCode();
    refresh(true, true);
    core::detach(m_zone, loadAll());
}

InviteDialog::~InviteDialog()
{
    // Deleting a null pointer does nothing, so this also holds when m_floating has no widget.
    delete m_floating.data();
}

void InviteDialog::setPeople(InvitePeople people)
{
    // Rebuilding deletes and recreates the rows, so an equal snapshot is dropped before it can
    // cause that work.
    if (people == m_people)
        return;
    m_people = std::move(people);
    refresh(true, true);
}

// Fetches both invite lists and the member ids in one result and swaps them in together. During a
// later reload m_loaded stays true, so the old rows remain visible until the new ones are ready. A
// load that throws leaves m_lists and m_loaded as they were.
QCoro::Task<> InviteDialog::loadAll()
{
    QPointer<InviteDialog> guard(this);
    auto load = m_actions.load();
    InviteLists lists = co_await std::move(load);
    // `this` may be dangling after the wait; the guard lives in the coroutine's own frame, so it
    // can be asked before any member is touched.
    if (!guard)
        co_return;
    m_lists = std::move(lists);
    m_loaded = true;
    refresh(true, false);
}

// Asks for a code with the chosen lifetime and shows either the code or the failure. m_generating
// is set before the wait so that a second call returns at once, and both outcomes clear it before
// showCode, which reads it to enable the button.
QCoro::Task<> InviteDialog::generateCode()
{
    if (m_generating)
        co_return;
    QPointer<InviteDialog> guard(this);
    m_generating = true;
    m_error->hide();
    showCode();
    try {
        // The lifetime is read now. The segments stay enabled while the request runs, so a change
        // made meanwhile counts for the next code only.
        auto created = m_actions.generate(inviteValidity(m_expiry));
        const models::ServerInvite invite = co_await std::move(created);
        if (!guard)
            co_return;
        m_code = invite.code;
        m_generating = false;
        showCode();
        // Detached instead of awaited, so a reload that fails does not end up in the catch below
        // and get reported as a failed generation.
        core::detach(m_zone, loadAll());
    } catch (const std::exception &error) {
        // A failure can also arrive after the dialog is gone, so this path needs its own check.
        if (!guard)
            co_return;
        // The failure's own text, not the friendly sentence.
        m_error->setText(QString::fromUtf8(error.what()));
        // The project's own errors replace what() with their text form; other exceptions keep
        // what().
        if (const auto *quenli = dynamic_cast<const core::QuenliError *>(&error))
            m_error->setText(quenli->textForm());
        m_error->show();
        m_generating = false;
        showCode();
    }
}

// The id is taken by value: it comes from the click handler of a row button, and that button can
// be deleted by a rebuild while the request is waiting. The row itself stays until the reload
// after a successful expiry; if the request throws, nothing is reloaded.
QCoro::Task<> InviteDialog::expireInvite(QString inviteId)
{
    QPointer<InviteDialog> guard(this);
    auto expire = m_actions.expire(std::move(inviteId));
    co_await std::move(expire);
    if (!guard)
        co_return;
    co_await loadAll();
}

// Recomputes the suggestions each time, since they depend on people, members, chosen users,
// invites and the query alike. The two flags only decide whether the invite rows and the chosen
// rows are rebuilt as well, so a caller passes true for what its change affects.
void InviteDialog::refresh(bool lists, bool chosen)
{
    askForUsers();
    m_suggestions = inviteSuggestionsFor(
        m_people.friendIds, m_lists.memberIds, m_chosen, m_lists.direct, m_people.users, m_query);
    if (lists)
        showLists();
    if (chosen)
        showChosen();
    updateSuggestions();
}

// Derives the whole code section from m_code and m_generating, so callers change those first.
// There are three states: no code shows an enabled Generate button, a running request shows the
// same button disabled and busy, and a code shows the code, the copy button and "Generate new
// code", with the lifetimes locked.
void InviteDialog::showCode()
{
    const bool hasCode = m_code.has_value();
    for (QAbstractButton *segment : std::as_const(m_expiryButtons))
        segment->setEnabled(!hasCode);
    m_noCode->setVisible(!hasCode);
    m_codeText->setVisible(hasCode);
    m_codeText->setText(m_code.value_or(QString()));
    m_copy->setVisible(hasCode);
    m_newCode->setVisible(hasCode);
    m_generated->setVisible(hasCode);
    m_generate->setVisible(!hasCode);
    m_generate->setEnabled(!m_generating);
    m_generate->setBusy(m_generating);
}

// Builds one row without a parent; the layout that showLists adds it to takes it over. An invite
// with a recipient is shown as a user row with the time left and the expire button at its end, one
// without as its code with the time below.
QWidget *InviteDialog::inviteBox(const models::ServerInvite &invite)
{
    const auto &colors = m_theme.current().extension;
    auto *box = new kit::TintedBox(config::withOpacity(colors.mutedForeground, 0.06));
    box->setObjectName(QStringLiteral("invite.entry:") + invite.id);
    auto *row = new QHBoxLayout(box);
    row->setContentsMargins(10, 6, 10, 6);
    auto *expire = new kit::GlyphButton(m_theme, kit::NavGlyph::Cross, QStringLiteral("Expire"), box);
    expire->setObjectName(QStringLiteral("invite.expire:") + invite.id);
    // The id is copied because `invite` refers into a list that the next load replaces, while the
    // button may still be clicked later.
    connect(
        expire, &QAbstractButton::clicked, this, [this, id = invite.id] { core::detach(m_zone, expireInvite(id)); });
    // The time left is worked out once, when the row is built, and moves on only when showLists
    // builds it again.
    const QString left = formatInviteExpiry(invite.expiresAt, m_clock.now());
    if (invite.recipientId) {
        auto *trailing = new QWidget;
        auto *line = new QHBoxLayout(trailing);
        line->setContentsMargins(0, 0, 0, 0);
        line->setSpacing(4);
        auto *label = new kit::TextLabel(m_theme, kit::TextRole::Tiny, left, trailing);
        label->setObjectName(QStringLiteral("invite.left"));
        label->setColor(kit::TextColor::Muted);
        QFont f = label->font();
        f.setPixelSize(10);
        label->setFont(f);
        line->addWidget(label);
        // Adding the button to this layout moves it from the box to `trailing`, so it travels with
        // the label into the user row.
        line->addWidget(expire);
        // The user row takes the full box, so the margins meant for the code form are removed.
        row->setContentsMargins(0, 0, 0, 0);
        row->addWidget(userRow(*invite.recipientId, trailing));
        return box;
    }
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto *code = new QLabel(invite.code, box);
    code->setTextFormat(Qt::PlainText);
    QFont mono(QStringLiteral("monospace"));
    mono.setStyleHint(QFont::Monospace);
    mono.setPixelSize(13);
    mono.setWeight(QFont::DemiBold);
    mono.setLetterSpacing(QFont::AbsoluteSpacing, 1);
    code->setFont(mono);
    auto *label = new kit::TextLabel(m_theme, kit::TextRole::Caption, left, box);
    label->setObjectName(QStringLiteral("invite.left"));
    texts->addWidget(code);
    texts->addWidget(label);
    row->addLayout(texts, 1);
    row->addWidget(expire);
    return box;
}

// Fills both lists by the same rule, always from scratch: a spinner before the first load, a muted
// sentence when there is nothing, otherwise one box for each invite.
void InviteDialog::showLists()
{
    auto fill = [this](QVBoxLayout *rows, const QList<models::ServerInvite> &invites, const QString &empty) {
        detail::clearLayout(rows);
        // Has to come before the empty check: until the first load the lists are empty too, and
        // "No active codes" would be shown before anything is known.
        if (!m_loaded) {
            auto *loading = new kit::Spinner(m_theme);
            loading->setObjectName(QStringLiteral("invite.loading"));
            loading->setRing(16, 2);
            loading->setFixedHeight(24);
            rows->addWidget(loading);
            return;
        }
        if (invites.isEmpty()) {
            auto *none = new kit::TextLabel(m_theme, kit::TextRole::Body, empty);
            none->setObjectName(QStringLiteral("invite.none"));
            none->setColor(kit::TextColor::Muted);
            rows->addWidget(none);
            return;
        }
        for (const models::ServerInvite &invite : invites)
            rows->addWidget(inviteBox(invite));
    };
    fill(m_active, m_lists.general, QStringLiteral("No active codes"));
    fill(m_pending, m_lists.direct, QStringLiteral("No pending invites"));
}

} // namespace quenli::ui::panels
