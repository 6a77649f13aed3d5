/*
 * Runs the install dialog as three stacked pages, with setStep as the one place that switches
 * between them. Search text and category are joined into a query, whose results reach the list
 * through a watcher that is replaced when the query changes. A listing picked there, or found by
 * id, is kept in m_chosen and drawn by showReview; install() then sends its id and either closes
 * the dialog or returns to the review with the error. Both backend calls are coroutines that may
 * outlast the dialog, so they check a guarded pointer before they touch a member again.
 */
#include "ui/server_settings/install_extension_dialog.h"

#include "config/theme_manager.h"
#include "core/error_zone.h"
#include "ui/kit/adaptive_dialog.h"
#include "ui/kit/delay_timer.h"
#include "ui/kit/dialog_button.h"
#include "ui/kit/glyph_button.h"
#include "ui/kit/nav_glyphs.h"
#include "ui/kit/screen_frame.h"
#include "ui/kit/spinner.h"
#include "ui/kit/text_field.h"
#include "ui/kit/text_styles.h"
#include "ui/panels/friend_rows.h"
#include "ui/server_settings/extension_browse_list.h"
#include "ui/server_settings/extension_parts.h"
#include "utils/friendly_error.h"

#include <QCoreApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTimer>
#include <QUuid>
#include <QVBoxLayout>

namespace quenli::ui::server_settings {

namespace {

// Shared by the layout, the painted frame and installingHeight(), which must agree on where the
// header ends.
constexpr int kDialogHeaderHeight = 56;
constexpr int kInstallingBodyHeight = 120;
// Ink of the check mark beside each requested permission; it is fixed and does not follow the
// theme.
constexpr QRgb kGrantedColor = 0xFF66BB6A;

// The switch has no default, so a compiler can warn when a new step lacks a title; the empty
// return only serves a value outside the enum.
QString titleOf(InstallStep step)
{
    switch (step) {
    case InstallStep::Browse:
        return QStringLiteral("Install Extension");
    case InstallStep::Review:
        return QStringLiteral("Review Extension");
    case InstallStep::Installing:
        return QStringLiteral("Installing…");
    }
    return {};
}

// The content is resized to the viewport, which lets wrapped labels follow the width. The viewport
// paints no background, so the frame drawn in paintEvent shows through.
QScrollArea *plainScroll(QWidget *parent)
{
    auto *scroll = new QScrollArea(parent);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->viewport()->setAutoFillBackground(false);
    return scroll;
}

// The glyph is rendered once in the given ink, so the label keeps that colour until it is built
// again.
QLabel *glyphLabel(kit::NavGlyph glyph, const QColor &ink, int side, QWidget *parent)
{
    auto *label = new QLabel(parent);
    label->setPixmap(kit::navGlyphIcon(glyph, ink, side).pixmap(side, side));
    return label;
}

} // namespace

// Members are initialised in the order of their declaration, so m_header, m_pages and m_footer
// must stay declared before the widgets that take them as parent. Without a given delay timer the
// dialog makes its own.
InstallExtensionDialog::InstallExtensionDialog(config::ThemeManager &theme, core::ErrorZone &zone,
    std::shared_ptr<const kit::PictureSource> pictures, InstallDialogActions actions,
    std::unique_ptr<kit::DelayTimer> searchDelay, QWidget *parent)
    : QWidget(parent)
    , m_theme(theme)
    , m_zone(zone)
    , m_pictures(std::move(pictures))
    , m_actions(std::move(actions))
    , m_searchDelay(searchDelay ? std::move(searchDelay) : kit::makeDelayTimer())
    , m_header(new QWidget(this))
    , m_title(new kit::TextLabel(theme, kit::TextRole::PanelTitle, {}, m_header))
    , m_pages(new QStackedWidget(this))
    , m_footer(new QWidget(this))
    , m_back(new kit::DialogButton(theme, QStringLiteral("Back"), kit::DialogButton::Style::Text, m_footer))
    , m_install(new kit::DialogButton(theme, QStringLiteral("Install"), kit::DialogButton::Style::Filled, m_footer))
{
    setObjectName(QStringLiteral("installExtension.dialog"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    m_header->setFixedHeight(kDialogHeaderHeight);
    auto *headerRow = new QHBoxLayout(m_header);
    headerRow->setContentsMargins(20, 0, 12, 0);
    m_title->setObjectName(QStringLiteral("installExtension.title"));
    QFont titleFont = m_title->font();
    titleFont.setPixelSize(17);
    titleFont.setWeight(QFont::Bold);
    m_title->setFont(titleFont);
    m_title->setColor(kit::TextColor::Accent);
    headerRow->addWidget(m_title, 1);
    auto *closeButton = new kit::GlyphButton(theme, kit::NavGlyph::Cross, QStringLiteral("Close"), m_header);
    closeButton->setObjectName(QStringLiteral("installExtension.close"));
    connect(closeButton, &QAbstractButton::clicked, this, &InstallExtensionDialog::close);
    headerRow->addWidget(closeButton);
    column->addWidget(m_header);

    // The pages must be added in the order of the InstallStep values, because setStep and
    // showReview use the step's number as the page index.
    m_pages->addWidget(makeBrowse());
    m_pages->addWidget(makeReview());
    auto *installing = new QWidget(m_pages);
    auto *installingColumn = new QVBoxLayout(installing);
    auto *spinner = new kit::Spinner(theme, installing);
    spinner->setObjectName(QStringLiteral("installExtension.installing"));
    spinner->setFixedSize(48, 48);
    installingColumn->addWidget(spinner, 0, Qt::AlignCenter);
    m_pages->addWidget(installing);
    column->addWidget(m_pages, 1);

    auto *footerRow = new QHBoxLayout(m_footer);
    footerRow->setContentsMargins(16, 8, 16, 12);
    footerRow->setSpacing(8);
    m_back->setObjectName(QStringLiteral("installExtension.back"));
    footerRow->addWidget(m_back);
    footerRow->addStretch(1);
    auto *cancel = new kit::DialogButton(theme, QStringLiteral("Cancel"), kit::DialogButton::Style::Text, m_footer);
    cancel->setObjectName(QStringLiteral("installExtension.cancel"));
    footerRow->addWidget(cancel);
    m_install->setObjectName(QStringLiteral("installExtension.install"));
    footerRow->addWidget(m_install);
    column->addWidget(m_footer);
    connect(cancel, &QAbstractButton::clicked, this, &InstallExtensionDialog::close);
    // The error belongs to the attempt just left. Clearing it keeps it from appearing under the
    // next extension that is reviewed.
    connect(m_back, &QAbstractButton::clicked, this, [this] {
        m_installError.reset();
        setStep(InstallStep::Browse);
    });
    // A click handler cannot wait for a coroutine, so it is detached into the zone.
    connect(m_install, &QAbstractButton::clicked, this, [this] { core::detach(m_zone, install()); });
    connect(&m_theme, &config::ThemeManager::themeChanged, this, qOverload<>(&QWidget::update));

    // Comes after all pages and buttons exist, since setStep touches them.
    setStep(InstallStep::Browse);
    // Starts the first query, so results are requested without waiting for an edit.
    showQuery();
}

// Defined here, where DelayTimer is a complete type; the header only declares it, and the
// unique_ptr needs the full type to delete it.
InstallExtensionDialog::~InstallExtensionDialog() = default;

// Builds the browse page and fills the members that showQuery, chooseCategory and installById rely
// on, so it must run before any of them.
QWidget *InstallExtensionDialog::makeBrowse()
{
    auto *page = new QWidget(m_pages);
    auto *column = new QVBoxLayout(page);
    column->setContentsMargins(20, 16, 20, 8);
    column->setSpacing(12);

    m_search = new kit::TextField(m_theme, QStringLiteral("Search extensions…"), page);
    m_search->setObjectName(QStringLiteral("installExtension.search"));
    m_search->addAction(kit::navGlyphIcon(kit::NavGlyph::Search, m_theme.current().extension.mutedForeground, 18),
        QLineEdit::LeadingPosition);
    // Every edit starts the delay again. With edits at 0 ms and 200 ms, the search is applied
    // once, at about 500 ms.
    connect(m_search, &QLineEdit::textChanged, this,
        [this] { m_searchDelay->start(kSearchDelay, [this] { applySearch(); }); });
    column->addWidget(m_search);

    auto *chipScroll = plainScroll(page);
    chipScroll->setObjectName(QStringLiteral("installExtension.categories"));
    chipScroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    chipScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    auto *chips = new QWidget;
    auto *chipRow = new QHBoxLayout(chips);
    chipRow->setContentsMargins(0, 0, 0, 0);
    chipRow->setSpacing(6);
    // m_chips is filled in the order of extensionCategories(); chooseCategory pairs the two by
    // index.
    for (const ExtensionCategory &category : extensionCategories()) {
        auto *chip = new panels::FilterChip(m_theme, category.label, chips);
        chip->setObjectName(QStringLiteral("installExtension.category.") + category.label);
        chip->setChecked(category.value == m_category);
        // Copied for the closure, because the list being looped over is gone once the loop ends.
        const QString value = category.value;
        connect(chip, &QAbstractButton::clicked, this, [this, value] { chooseCategory(value); });
        chipRow->addWidget(chip);
        m_chips.append(chip);
    }
    chipRow->addStretch(1);
    chipScroll->setWidget(chips);
    // Must follow setWidget, which turns the background filling on.
    chips->setAutoFillBackground(false);
    // The height is fixed so that the scroll area takes no more of the column than one row of
    // chips; the result list gets the rest.
    chipScroll->setFixedHeight(chips->sizeHint().height() + 6);
    column->addWidget(chipScroll);

    m_results = new ExtensionBrowseList(m_theme, m_pictures, page);
    m_results->setObjectName(QStringLiteral("installExtension.list"));
    connect(m_results, &ExtensionBrowseList::chosen, this, &InstallExtensionDialog::choose);
    column->addWidget(m_results, 1);

    // The way by id starts as this button alone. openInstallById swaps it for the row below, and
    // nothing swaps it back while the dialog lives.
    m_byIdButton = new kit::DialogButton(
        m_theme, QStringLiteral("Install by ID (for unlisted extensions)"), kit::DialogButton::Style::Text, page);
    m_byIdButton->setObjectName(QStringLiteral("installExtension.byId"));
    m_byIdButton->setInk(m_theme.current().extension.mutedForeground);
    QFont small = m_byIdButton->font();
    small.setPixelSize(12);
    m_byIdButton->setFont(small);
    connect(m_byIdButton, &QAbstractButton::clicked, this, &InstallExtensionDialog::openInstallById);
    column->addWidget(m_byIdButton, 0, Qt::AlignLeft);

    m_byIdRow = new QWidget(page);
    auto *idRow = new QHBoxLayout(m_byIdRow);
    idRow->setContentsMargins(0, 0, 0, 0);
    idRow->setSpacing(8);
    auto *idColumn = new QVBoxLayout;
    idColumn->setSpacing(4);
    m_idField = new kit::TextField(m_theme, QStringLiteral("Extension UUID"), m_byIdRow);
    m_idField->setObjectName(QStringLiteral("installExtension.idField"));
    idColumn->addWidget(m_idField);
    m_idError = new kit::TextLabel(m_theme, kit::TextRole::Small, {}, m_byIdRow);
    m_idError->setObjectName(QStringLiteral("installExtension.idError"));
    m_idError->setColor(kit::TextColor::Error);
    m_idError->setWordWrap(true);
    // The label takes up no room until installById has something to report.
    m_idError->hide();
    idColumn->addWidget(m_idError);
    idRow->addLayout(idColumn, 1);
    m_go = new kit::DialogButton(m_theme, QStringLiteral("Go"), kit::DialogButton::Style::Filled, m_byIdRow);
    m_go->setObjectName(QStringLiteral("installExtension.go"));
    connect(m_go, &QAbstractButton::clicked, this, [this] { core::detach(m_zone, installById()); });
    idRow->addWidget(m_go, 0, Qt::AlignTop);
    m_byIdRow->hide();
    column->addWidget(m_byIdRow);
    return page;
}

// Only the empty scroll area is made here. showReview fills it on each entry to the step and casts
// this page back to QScrollArea, so it must remain one.
QWidget *InstallExtensionDialog::makeReview()
{
    auto *scroll = plainScroll(m_pages);
    scroll->setObjectName(QStringLiteral("installExtension.review"));
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    return scroll;
}

// Whatever the review shows, m_chosen and m_installError, must be set before this is called with
// Review, because the page is built inside the call.
void InstallExtensionDialog::setStep(InstallStep step)
{
    m_step = step;
    m_title->setText(titleOf(step));
    m_pages->setCurrentIndex(int(step));
    // While installing, "Cancel" disappears with the footer; the close button in the header stays.
    m_footer->setVisible(step != InstallStep::Installing);
    m_back->setVisible(step == InstallStep::Review);
    m_install->setVisible(step == InstallStep::Review);
    if (step == InstallStep::Review)
        showReview();
    // The modal places its content again: the installing step is shorter.
    QCoreApplication::postEvent(this, new QEvent(QEvent::LayoutRequest));
}

// Trimming means that an added space at the end gives the same query, which showQuery then
// ignores. The applied text is kept apart from the field: a category picked during the delay still
// goes with the last applied search, and the typed text follows when the timer fires.
void InstallExtensionDialog::applySearch()
{
    m_appliedSearch = m_search->text().trimmed();
    showQuery();
}

// Sets every chip, not just the clicked one, so exactly the chips whose value matches are checked,
// and a second click on the active chip leaves it checked.
void InstallExtensionDialog::chooseCategory(const QString &value)
{
    m_category = value;
    const QList<ExtensionCategory> categories = extensionCategories();
    for (int i = 0; i < m_chips.size(); ++i)
        m_chips.at(i)->setChecked(categories.at(i).value == m_category);
    showQuery();
}

// Does nothing when the query is unchanged, except on the first call, when no watcher exists yet
// and the query must be started regardless of what m_query holds.
void InstallExtensionDialog::showQuery()
{
    const QString query = marketplaceQuery(m_category, m_appliedSearch);
    if (m_resultsWatcher && query == m_query)
        return;
    m_query = query;
    // Deleting the watcher ends the old subscription before the new one starts, so late results of
    // the previous query cannot overwrite the list. As a child of the dialog, the new watcher also
    // ends with it, which keeps the captured `this` valid.
    delete m_resultsWatcher;
    m_resultsWatcher = new QObject(this);
    if (m_actions.watchResults)
        m_actions.watchResults(
            m_resultsWatcher, query, [this](const BrowseListModel &model) { m_results->setModel(model); });
}

// Both ways to an extension meet here: a click in the list and a successful lookup by id. The
// listing is stored first because setStep builds the review from it.
void InstallExtensionDialog::choose(const models::ExtensionListing &listing)
{
    m_chosen = listing;
    setStep(InstallStep::Review);
}

// Builds the whole page anew each time, from m_chosen and m_installError, so no label has to be
// updated in place. This is also how a failed install gets its message onto the page.
void InstallExtensionDialog::showReview()
{
    auto *scroll = static_cast<QScrollArea *>(m_pages->widget(int(InstallStep::Review)));
    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(20, 16, 20, 16);
    column->setSpacing(12);
    // Without a chosen listing the page is built from an empty model rather than dereferencing
    // nothing.
    const ReviewModel model = m_chosen ? reviewFor(*m_chosen) : ReviewModel {};
    const auto &ext = m_theme.current().extension;

    auto *titleRow = new QHBoxLayout;
    titleRow->setSpacing(12);
    titleRow->addWidget(glyphLabel(kit::NavGlyph::Extension, ext.accent, 28, content), 0, Qt::AlignTop);
    auto *names = new QVBoxLayout;
    names->setSpacing(2);
    auto *name = new kit::TextLabel(m_theme, kit::TextRole::Subtitle, model.name, content);
    name->setObjectName(QStringLiteral("installExtension.reviewName"));
    QFont nameFont = name->font();
    nameFont.setPixelSize(16);
    nameFont.setWeight(QFont::Bold);
    name->setFont(nameFont);
    name->setColor(kit::TextColor::Accent);
    names->addWidget(name);
    // A missing version or author leaves no blank line: with only an author present, a single line
    // stands under the name.
    for (const QString &fact : { model.version, model.author }) {
        if (fact.isEmpty())
            continue;
        auto *under = new kit::TextLabel(m_theme, kit::TextRole::Small, fact, content);
        under->setObjectName(QStringLiteral("installExtension.reviewFact"));
        under->setColor(kit::TextColor::Muted);
        names->addWidget(under);
    }
    titleRow->addLayout(names, 1);
    column->addLayout(titleRow);

    if (!model.description.isEmpty()) {
        auto *description = new kit::TextLabel(m_theme, kit::TextRole::Body, model.description, content);
        description->setObjectName(QStringLiteral("installExtension.reviewDescription"));
        description->setColor(kit::TextColor::Muted);
        description->setWordWrap(true);
        column->addWidget(description);
    }

    column->addWidget(extensionHeading(m_theme, QStringLiteral("PERMISSIONS REQUESTED"), content));
    // An empty list is stated as "None", so that the heading never stands over nothing.
    if (model.permissions.isEmpty()) {
        auto *none = new kit::TextLabel(m_theme, kit::TextRole::Body, QStringLiteral("None"), content);
        none->setObjectName(QStringLiteral("installExtension.permission"));
        none->setColor(kit::TextColor::Muted);
        column->addWidget(none);
    }
    for (const QString &permission : model.permissions) {
        auto *line = new QHBoxLayout;
        line->setSpacing(8);
        line->addWidget(glyphLabel(kit::NavGlyph::CheckCircle, QColor(kGrantedColor), 16, content));
        auto *text = new kit::TextLabel(m_theme, kit::TextRole::Body, permission, content);
        text->setObjectName(QStringLiteral("installExtension.permission"));
        text->setWordWrap(true);
        line->addWidget(text, 1);
        column->addLayout(line);
    }
    if (!model.botLine.isEmpty())
        column->addWidget(botBox(m_theme, QStringLiteral("Adds a bot user"), model.botLine, content));
    // Present only on return from a failed attempt; it stands last, below the permissions and the
    // bot box.
    if (m_installError) {
        auto *error = new kit::TextLabel(m_theme, kit::TextRole::Body, *m_installError, content);
        error->setObjectName(QStringLiteral("installExtension.installError"));
        error->setColor(kit::TextColor::Error);
        error->setWordWrap(true);
        column->addWidget(error);
    }
    column->addStretch(1);
    // The layout must already be set on the content at this point. The scroll area takes ownership
    // and deletes the content of the previous review.
    scroll->setWidget(content);
    // Switched off after setWidget for the same reason as with the chips.
    content->setAutoFillBackground(false);
}

void InstallExtensionDialog::openInstallById()
{
    m_byIdButton->hide();
    m_byIdRow->show();
    m_idField->setFocus();
}

// Checks the input locally, then looks the id up and hands the result to choose(), so an unlisted
// extension goes through the same review as a listed one. Every failure ends in m_idError and
// leaves the dialog on the browse page.
QCoro::Task<> InstallExtensionDialog::installById()
{
    // The coroutine returns to the event loop while it waits, so another start is possible before
    // the answer arrives; the flag turns it away.
    if (m_idBusy)
        co_return;
    const QString id = m_idField->text().trimmed();
    if (id.isEmpty()) {
        m_idError->setText(QStringLiteral("Please enter an extension ID."));
        m_idError->show();
        co_return;
    }
    // Extension ids are UUIDs: anything else names no extension, and asking
    // the backend would only bring back a type error.
    if (QUuid::fromString(id).isNull()) {
        m_idError->setText(QStringLiteral("Extension not found."));
        m_idError->show();
        co_return;
    }
    m_idBusy = true;
    m_go->setBusy(true);
    m_go->setEnabled(false);
    m_idError->hide();
    // The dialog can be destroyed during the wait. From the co_await on, only locals may be used
    // until this pointer has been checked.
    const QPointer<InstallExtensionDialog> self(this);
    // A copy in the coroutine's frame keeps the function and its captures alive even when
    // m_actions goes with the dialog.
    const auto lookUp = m_actions.lookUp;
    std::optional<models::ExtensionListing> found;
    std::optional<QString> failure;
    try {
        found = co_await lookUp(id);
    } catch (...) {
        failure = utils::friendlyError(std::current_exception());
    }
    // Leaves before any member is touched, so the answer for a closed dialog is dropped.
    if (!self)
        co_return;
    // The controls are released on success and failure alike, before the outcome is looked at, so
    // another id can be tried after an error.
    m_idBusy = false;
    m_go->setBusy(false);
    m_go->setEnabled(true);
    // A lookup that ends normally but brings nothing counts as a failure too. From here on, no
    // failure means that `found` holds a listing.
    if (!failure && !found)
        failure = QStringLiteral("Extension not found.");
    if (failure) {
        m_idError->setText(*failure);
        m_idError->show();
        co_return;
    }
    choose(*found);
}

// Runs only from the review step. A second click finds m_step at Installing and returns, so one
// review starts one install at a time.
QCoro::Task<> InstallExtensionDialog::install()
{
    if (!m_chosen || m_step != InstallStep::Review)
        co_return;
    // Cleared before the new attempt, so an old message cannot outlive a retry.
    m_installError.reset();
    setStep(InstallStep::Installing);
    const QPointer<InstallExtensionDialog> self(this);
    // The function and the id are both copied before the wait, because m_actions and m_chosen may
    // be destroyed with the dialog while the call goes on.
    const auto install = m_actions.install;
    const QString extensionId = m_chosen->id;
    std::optional<QString> failure;
    try {
        co_await install(extensionId);
    } catch (...) {
        failure = utils::friendlyError(std::current_exception());
    }
    // Closed meanwhile: the install went on, its outcome is not shown.
    if (!self)
        co_return;
    // Closing ends the modal, and the flow that waits for its result then reloads the installation
    // lists.
    if (!failure) {
        close();
        co_return;
    }
    // Stored before the step changes, because setStep rebuilds the review and reads it there. The
    // chosen listing is untouched, so "Install" can be pressed again.
    m_installError = failure;
    setStep(InstallStep::Review);
}

// The common end for the close button, "Cancel" and a successful install. The timer is stopped
// first so that a search still pending is not applied to a dialog on its way out.
void InstallExtensionDialog::close()
{
    m_searchDelay->stop();
    kit::dismissDialog(this);
}

// The footer is hidden in this step, so only header and body count: 56 + 120 = 176.
int InstallExtensionDialog::installingHeight() const
{
    return kDialogHeaderHeight + kInstallingBodyHeight;
}

// Centres the size for the current step, so the result changes with m_step. A size of 400 by 176
// on a page of 1000 by 800 would stand at (300, 312).
QRect InstallExtensionDialog::boxOn(QSize page) const
{
    const QSize size = installDialogSize(page, m_step, installingHeight());
    return { QPoint((page.width() - size.width()) / 2, (page.height() - size.height()) / 2), size };
}

// The zero timer runs on the next pass of the event loop. The field is also the timer's context,
// so the call is dropped if the field is destroyed before then.
void InstallExtensionDialog::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Focused once the modal has taken the focus for itself.
    QTimer::singleShot(0, m_search, [search = m_search] { search->setFocus(); });
}

// Paints the frame beneath the child widgets; the scroll areas leave their backgrounds unfilled so
// that it stays visible.
void InstallExtensionDialog::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    kit::paintScreenFrame(p, rect(), m_theme.current(), true, kDialogHeaderHeight);
}

} // namespace quenli::ui::server_settings
