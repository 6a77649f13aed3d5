/*
 * Builds the box in which a message is written and carries that message from keystroke to
 * delivery. Each edit of the input comes back through onEdited, which stores the text in the
 * conversation's draft and recomputes the completion state that fills the popups. Keys reach onKey
 * before the input handles them, and there Enter turns into a send or a choice from a popup. send
 * moves text and files out of the composer into the deliver coroutine, which may outlive the
 * widget and so works on its own copies. The draft store is the shared state, written on each
 * change and read again when a composer opens or a draft is restored.
 */
#include "ui/messages/composer.h"

#include "config/theme_manager.h"
#include "core/error_zone.h"
#include "ui/kit/glyph_button.h"
#include "ui/kit/image_format.h"
#include "ui/kit/snack_bar_host.h"
#include "ui/kit/text_styles.h"
#include "ui/messages/attachment_strip.h"
#include "ui/messages/completion_popups.h"
#include "ui/messages/composer_text_edit.h"
#include "ui/messages/reply_preview.h"
#include "utils/friendly_error.h"
#include "utils/text_limit.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QShowEvent>
#include <QVBoxLayout>

#include <exception>

namespace quenli::ui::messages {

namespace {

constexpr int kPreviewSide = 160;

// A file that is not an image, or whose bytes do not decode, gives a null image; it stays attached
// all the same.
QImage previewOf(const flows::PendingFile &file)
{
    if (file.type != u"image")
        return {};
    QImage image = kit::decodedImage(file.bytes);
    if (image.isNull())
        return {};
    // Expanding makes the picture cover the square, so its shorter side becomes 160: 800 by 400
    // turns into 320 by 160. Smaller pictures are scaled up too.
    return image.scaled(kPreviewSide, kPreviewSide, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
}

} // namespace

Composer::Composer(config::ThemeManager &theme, core::ErrorZone &zone, CompletionMode mode, ComposerActions actions,
    DraftSlot draft, kit::AvatarPictures *pictures, QWidget *parent)
    : QWidget(parent)
    , m_theme(theme)
    , m_zone(zone)
    , m_mode(mode)
    , m_actions(std::move(actions))
    , m_draft(std::move(draft))
{
    // The draft calls below dereference this pointer without a check, so a composer needs a draft
    // store from the start.
    Q_ASSERT(m_draft.drafts);
    setObjectName(mode == CompletionMode::Channel ? QStringLiteral("messageInput") : QStringLiteral("dmMessageInput"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(16, 4, 16, 16);
    column->setSpacing(4);

    m_reply = new ReplyPreview(theme, [this] {
        if (m_actions.cancelReply)
            m_actions.cancelReply();
    });
    m_reply->hide();
    column->addWidget(m_reply);
    m_strip = new AttachmentStrip(theme, [this](int index) { removeAttachment(index); });
    m_strip->hide();
    column->addWidget(m_strip);

    auto *status = new QHBoxLayout;
    status->setContentsMargins(0, 0, 0, 0);
    m_progress = new kit::TextLabel(theme, kit::TextRole::Caption);
    m_progress->setObjectName(QStringLiteral("composer.progress"));
    m_progress->hide();
    m_counter = new QLabel;
    m_counter->setObjectName(QStringLiteral("composer.counter"));
    m_counter->setTextFormat(Qt::PlainText);
    m_counter->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    m_counter->setFont(kit::fontFor(kit::TextRole::Caption, font()));
    m_counter->hide();
    status->addWidget(m_progress);
    status->addStretch(1);
    status->addWidget(m_counter);
    column->addLayout(status);

    m_box = new kit::BoxWidget;
    m_box->setObjectName(QStringLiteral("composer.box"));
    auto *row = new QHBoxLayout(m_box);
    row->setContentsMargins(8, 6, 8, 6);
    row->setSpacing(6);
    auto *attach = new kit::GlyphButton(theme, kit::NavGlyph::Plus, QStringLiteral("Attach files"));
    attach->setObjectName(QStringLiteral("composer.attach"));
    // A click on the button leaves the keyboard with the input.
    attach->setFocusPolicy(Qt::NoFocus);
    attach->setFixedSize(28, 28);
    connect(attach, &QToolButton::clicked, this, &Composer::pickFiles);
    m_attach = attach;
    row->addWidget(m_attach, 0, Qt::AlignBottom);
    m_input = new ComposerTextEdit;
    // The box draws the field: the edit has no frame and a clear background.
    m_input->setFrameShape(QFrame::NoFrame);
    m_input->viewport()->setAutoFillBackground(false);
    m_input->setKeyFilter([this](QKeyEvent *event) { return onKey(event); });
    connect(m_input, &ComposerTextEdit::edited, this, &Composer::onEdited);
    row->addWidget(m_input, 1);
    column->addWidget(m_box);
    setFocusProxy(m_input);

    // Above the field's box, which holds the input and the attach button.
    m_anchor = new PopupAnchor(m_box);
    m_mentionPopup = new MentionPopup(theme, pictures);
    m_mentionPopup->setOnChoose([this](int index) { chooseMention(m_mentionPopup->candidates().at(index)); });
    m_anchor->attach(m_mentionPopup, [popup = m_mentionPopup] { return popup->wantsShown(); });
    m_slashPopup = new SlashPopup(theme);
    m_slashPopup->setOnChoose([this](int index) { chooseCommand(m_slashPopup->commands().at(index)); });
    m_anchor->attach(m_slashPopup, [popup = m_slashPopup] { return popup->wantsShown(); });
    m_hintBar = new ArgsHintBar(theme);
    m_anchor->attach(m_hintBar, [bar = m_hintBar] { return bar->wantsShown(); });

    // From here on the calls reach the other widgets: the style updates the counter, and showDraft
    // sets the text, which runs onEdited and fills the popups. They have to stay behind the
    // creation of all of these.
    applyStyle();
    connect(&theme, &config::ThemeManager::themeChanged, this, &Composer::applyStyle);
    setModel(m_model);
    showDraft();
    // The store serves several conversations, so a restore for another key is ignored.
    connect(m_draft.drafts.get(), &flows::ComposerDrafts::restored, this, [this](const flows::DraftKey &key) {
        if (key == m_draft.key)
            showDraft();
    });
}

Composer::~Composer()
{
    // The popups live on the window, not in this widget.
    delete m_anchor;
}

// Colours are copied into the widgets' palettes, so this has to run again after a theme change and
// whenever the enabled state flips, which thins the background to 0.45 or 0.55 opacity.
void Composer::applyStyle()
{
    const auto &t = m_theme.current();
    const QColor background = m_model.enabled ? t.surface : config::withOpacity(t.surface, t.dark ? 0.45 : 0.55);
    m_box->setLook({ background, config::withOpacity(t.extension.borderBase, 0.2), 8 });
    QPalette palette = m_input->palette();
    palette.setColor(QPalette::Base, Qt::transparent);
    palette.setColor(QPalette::Text, t.onSurface);
    palette.setColor(QPalette::PlaceholderText, config::withOpacity(t.onSurface, 0.5));
    m_input->setPalette(palette);
    showCounter();
}

// Needs the input's text and the theme, which is why both onEdited and applyStyle end up here. An
// empty counter text hides the label.
void Composer::showCounter()
{
    const CounterModel counter = counterFor(utils::visibleLength(m_input->toPlainText()));
    m_counter->setText(counter.text);
    m_counter->setVisible(!counter.text.isEmpty());
    const auto &t = m_theme.current();
    QPalette palette = m_counter->palette();
    palette.setColor(
        QPalette::WindowText, counter.nearLimit ? t.extension.errorForeground : t.extension.mutedForeground);
    m_counter->setPalette(palette);
}

void Composer::setModel(const ComposerModel &model)
{
    // Compared before m_model is overwritten, since the old value is gone afterwards.
    const bool enabledChanged = model.enabled != m_model.enabled;
    m_model = model;
    m_input->setPlaceholderText(model.hint);
    m_input->setEnabled(model.enabled);
    m_attach->setVisible(model.canAttach);
    // The model decides whether the button is there, a running send whether it can be pressed. A
    // model that arrives during a send must not enable it again.
    m_attach->setEnabled(!m_sending);
    if (model.reply) {
        m_reply->setModel(*model.reply);
        m_reply->show();
    } else {
        m_reply->hide();
    }
    if (enabledChanged)
        applyStyle();
    // The rights load after the composer shows: it takes the keyboard once it may send.
    if (enabledChanged && model.enabled)
        takeFocusOnOpen();
}

void Composer::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    takeFocusOnOpen();
}

// Being shown and being enabled can come in either order, so showEvent and setModel both call this
// and the later one succeeds.
void Composer::takeFocusOnOpen()
{
    if (!m_focusOnOpen || !isVisible() || !m_input->isEnabled())
        return;
    // Cleared only when the focus is really taken, so an attempt that came too early does not use
    // up the one chance.
    m_focusOnOpen = false;
    m_input->setFocus(Qt::OtherFocusReason);
}

void Composer::setCompletionSources(const CompletionSources &sources)
{
    // Refreshing puts the highlight back on the first entry, so equal sources are not worth it.
    if (sources == m_sources)
        return;
    m_sources = sources;
    refreshPopups();
}

QList<flows::PendingFile> Composer::pendingFiles() const
{
    QList<flows::PendingFile> files;
    files.reserve(m_pending.size());
    for (const Pending &pending : m_pending)
        files.append(pending.file);
    return files;
}

// -- Completion ------------------------------------------------------------

void Composer::showDraft()
{
    // A copy is needed: refreshStrip below calls keepDraft, which stores the new files together
    // with the text still in the input. Setting the copied text afterwards fires edited and stores
    // the right text and cursor again.
    const flows::Draft draft = m_draft.drafts->draft(m_draft.key);
    m_pending.clear();
    for (const flows::PendingFile &file : draft.files)
        m_pending.append({ file, previewOf(file) });
    refreshStrip();
    m_input->setTextAndCursor(draft.text, draft.cursor);
}

void Composer::keepDraft()
{
    m_draft.drafts->keepText(m_draft.key, m_input->toPlainText(), m_input->textCursor().position(), pendingFiles());
}

// Runs for cursor moves as well as for text changes, because a mention query depends on where the
// cursor stands.
void Composer::onEdited()
{
    const QString text = m_input->toPlainText();
    showCounter();
    keepDraft();

    const QList<models::SlashCommand> commands = m_sources.commands.value_or(QList<models::SlashCommand>());
    setCompletion(completionAfterEdit(m_completion, text, m_input->selectionBase(), commands, m_mode));
}

// The one place that changes m_completion. A highlight goes together with its query, so a later
// Enter or Tab cannot act on a choice that is no longer offered.
void Composer::setCompletion(const CompletionState &state)
{
    if (!state.mentionQuery)
        m_highlightedMention.reset();
    if (!state.slashQuery)
        m_highlightedCommand.reset();
    m_completion = state;
    refreshPopups();
}

// The highlight is the first match after each refresh. With no matches it is none, even though the
// query is still open.
void Composer::refreshPopups()
{
    if (m_completion.mentionQuery) {
        const QList<MentionCandidate> candidates = mentionCandidates(*m_completion.mentionQuery, m_sources, m_mode);
        m_mentionPopup->setCandidates(candidates);
        m_highlightedMention
            = candidates.isEmpty() ? std::nullopt : std::optional<MentionCandidate>(candidates.first());
    } else {
        m_mentionPopup->setCandidates({});
    }
    if (m_completion.slashQuery && m_sources.commands) {
        const QList<models::SlashCommand> matching = slashCandidates(*m_completion.slashQuery, *m_sources.commands);
        m_slashPopup->setCommands(matching);
        m_highlightedCommand
            = matching.isEmpty() ? std::nullopt : std::optional<models::SlashCommand>(matching.first());
    } else {
        // While the commands load the popup shows nothing and the highlight stays.
        m_slashPopup->setCommands({});
    }
    m_hintBar->setCommand(m_completion.hintCommand);
    // The conditions given to the anchor ask the popups whether they want to be shown, so all
    // three get their content first.
    m_anchor->place();
}

// Drops only the query: the typed text and the argument hint stay as they are.
void Composer::closeSlash()
{
    CompletionState state = m_completion;
    state.slashQuery.reset();
    setCompletion(state);
}

void Composer::closeMention()
{
    CompletionState state = m_completion;
    state.mentionQuery.reset();
    setCompletion(state);
}

void Composer::chooseMention(const MentionCandidate &candidate)
{
    // The candidate is read before the text changes. Setting the text refreshes the popup and the
    // highlight, and the reference may point into either of them.
    const auto inserted = insertMention(m_input->toPlainText(), m_input->selectionBase(), candidate.username);
    if (inserted)
        m_input->setTextAndCursor(inserted->text, inserted->cursor);
    // Follows the text change, because that recomputes the completion state and could open the
    // query again. The popup closes even when nothing was inserted.
    closeMention();
}

// Replaces the whole input with the inserted form of the command, so nothing typed before
// survives. As with a mention, the reference is used up before the text is set.
void Composer::chooseCommand(const models::SlashCommand &command)
{
    const TextWithCursor inserted = insertSlashCommand(command.command);
    m_input->setTextAndCursor(inserted.text, inserted.cursor);
    closeSlash();
    m_input->setFocus();
}

// Returning true keeps the key from the input. Keys other than the three tested here go straight
// through.
bool Composer::onKey(QKeyEvent *event)
{
    const int key = event->key();
    if (key != Qt::Key_Return && key != Qt::Key_Tab && key != Qt::Key_Escape)
        return false;
    const bool shift = event->modifiers().testFlag(Qt::ShiftModifier);
    // Held Shift+Enter still passes and goes on adding lines, and held Tab or Escape passes too.
    if (event->isAutoRepeat())
        // A held Enter neither sends again nor fills the emptied input with lines.
        return key == Qt::Key_Return && !shift;
    // composerKeyFor decides from this snapshot and the switch only carries it out. The two
    // Complete actions dereference a highlight, so they may be returned only when that highlight
    // was passed in.
    const ComposerKey action
        = composerKeyFor({ key, shift, m_completion, m_highlightedCommand, m_highlightedMention.has_value(), m_mode });
    switch (action) {
    case ComposerKey::Pass:
        return false;
    case ComposerKey::Send:
        send();
        return true;
    case ComposerKey::CloseSlashAndSend:
        closeSlash();
        send();
        return true;
    case ComposerKey::CompleteCommand:
        chooseCommand(*m_highlightedCommand);
        return true;
    case ComposerKey::CloseSlash:
        closeSlash();
        return true;
    case ComposerKey::CloseMention:
        closeMention();
        return true;
    case ComposerKey::CompleteMention:
        chooseMention(*m_highlightedMention);
        return true;
    }
    return false;
}

// -- Files -----------------------------------------------------------------

void Composer::pickFiles()
{
    if (m_sending || !m_actions.pickFiles)
        return;
    // The dialog can finish after the conversation has been closed; the guard is then null and the
    // chosen files are dropped.
    m_actions.pickFiles([guard = QPointer<Composer>(this)](PickedFiles picked) {
        if (guard)
            guard->addFiles(picked);
    });
}

// Files that arrive while a send is on its way join those waiting for the next message. Unreadable
// ones are named in a single notice and do not hold back the others.
void Composer::addFiles(const PickedFiles &picked)
{
    for (const flows::PendingFile &file : picked.files)
        m_pending.append({ file, previewOf(file) });
    refreshStrip();
    if (!picked.unreadable.isEmpty())
        kit::showQuenliSnackBar(this, QStringLiteral("Could not read ") + picked.unreadable.join(QStringLiteral(", ")));
}

void Composer::removeAttachment(int index)
{
    if (index < 0 || index >= m_pending.size())
        return;
    m_pending.removeAt(index);
    refreshStrip();
}

// The tiles follow the order of m_pending, so the index a tile reports for removal fits both
// lists. Each change to m_pending has to end here, since this also saves the files in the draft.
void Composer::refreshStrip()
{
    QList<AttachmentTileModel> tiles;
    for (const Pending &pending : std::as_const(m_pending))
        tiles.append({ pending.file.name, pending.preview });
    m_strip->setTiles(tiles);
    m_strip->setVisible(!tiles.isEmpty());
    keepDraft();
}

// -- Sending ---------------------------------------------------------------

void Composer::setSending(bool sending)
{
    m_sending = sending;
    m_attach->setEnabled(!sending);
    if (!sending)
        m_progress->hide();
}

// Counts finished files but names the one under way: 0 of 3 reads "Uploading 1 of 3...", 2 of 3
// reads "Uploading 3 of 3...", and 3 of 3 reads "Sending...".
void Composer::showProgress(int uploaded, int total)
{
    m_progress->setText(uploaded < total ? QStringLiteral("Uploading %1 of %2...").arg(uploaded + 1).arg(total)
                                         : QStringLiteral("Sending..."));
    m_progress->show();
}

void Composer::send()
{
    if (m_sending || !m_actions.prepare || !m_actions.deliver)
        return;
    const QString trimmed = m_input->toPlainText().trimmed();
    // Files alone are enough for a message; blank text without files is not.
    if (trimmed.isEmpty() && m_pending.isEmpty())
        return;
    // Nothing has been cleared yet, so a refusal leaves text and files in place.
    std::optional<flows::SendJob> job = m_actions.prepare(trimmed, pendingFiles());
    if (!job)
        return;
    setSending(true);
    // This fires edited, which stores the emptied text in the draft and updates the popups.
    m_input->setTextAndCursor(QString(), 0);
    QList<Pending> taken;
    // When the job carries no files, those still pending stay attached.
    if (!job->files.isEmpty()) {
        taken = std::exchange(m_pending, {});
        refreshStrip();
        showProgress(0, int(taken.size()));
    }
    core::detach(m_zone, deliver(std::move(*job), std::move(taken)));
}

// The parameters are values because the coroutine goes on after send has returned. Once it has
// waited, no member may be touched before the guard is checked.
QCoro::Task<> Composer::deliver(flows::SendJob job, QList<Pending> taken)
{
    QPointer<Composer> guard(this);
    // The draft outlives this composer: a failure after a switch of conversation still puts the text back.
    const DraftSlot draft = m_draft;
    // Copied now, because the job is moved away below.
    const QString unsent = job.unsentText;
    flows::UploadProgress progress = [guard](int uploaded, int total) {
        if (guard)
            guard->showProgress(uploaded, total);
    };
    // Kept instead of being handled in the catch, so that the draft is put back first, whether or
    // not the composer still exists.
    std::exception_ptr failure;
    try {
        // QCoro tasks start at once, so m_actions is read before the first wait, while the
        // composer still exists.
        auto task = m_actions.deliver(std::move(job), std::move(progress));
        co_await task;
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        QList<flows::PendingFile> files;
        for (const Pending &pending : std::as_const(taken))
            files.append(pending.file);
        // Before what was typed meanwhile, which stays; a live composer shows it at once.
        draft.drafts->putBack(draft.key, unsent, files);
    }
    if (!guard)
        co_return;
    if (failure)
        kit::showQuenliSnackBar(this, utils::friendlyError(failure));
    setSending(false);
    m_input->setFocus();
}

} // namespace quenli::ui::messages
