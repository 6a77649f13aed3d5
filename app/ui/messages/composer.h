#pragma once

#include "flows/composer_drafts.h"
#include "flows/composer_flow.h"
#include "ui/kit/box_painter.h"
#include "ui/messages/completion.h"
#include "ui/messages/composer_model.h"

#include <QCoroTask>
#include <QImage>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>

class QLabel;
class QToolButton;

namespace quenli::config {
class ThemeManager;
}

namespace quenli::core {
class ErrorZone;
}

namespace quenli::ui::kit {
class AvatarPictures;
}

namespace quenli::ui::messages {

class ArgsHintBar;
class AttachmentStrip;
class ComposerTextEdit;
class MentionPopup;
class PopupAnchor;
class ReplyPreview;
class SlashPopup;

/// Files chosen in the file dialog, read.
struct PickedFiles {
    QList<flows::PendingFile> files;
    /// The names of chosen files that could not be read.
    QStringList unreadable;
};

struct ComposerActions {
    /// Decides what Enter sends, taking the reply target from its holder;
    /// none: nothing is sent and the input keeps its text.
    std::function<std::optional<flows::SendJob>(QString trimmed, QList<flows::PendingFile> files)> prepare;
    /// Uploads and stores; failures reach the caller.
    std::function<QCoro::Task<>(flows::SendJob job, flows::UploadProgress progress)> deliver;
    std::function<void()> cancelReply;
    /// Opens the file dialog for several pictures; `done` runs with the
    /// chosen files, not at all when the dialog is cancelled.
    std::function<void(std::function<void(PickedFiles)> done)> pickFiles;
};

/// Where a composer keeps what it holds unsent: its conversation's draft.
struct DraftSlot {
    std::shared_ptr<flows::ComposerDrafts> drafts;
    flows::DraftKey key;
};

/// The box at the foot of a conversation, channel or direct: the answer
/// bar, the waiting files, the length counter and the growing input with
/// the attach button; above the input its completion popups. Enter sends
/// (or acts on an open popup), Shift+Enter breaks the line. While a send is
/// on its way the text can be edited, but nothing more is sent and no file
/// can be attached; a failed send puts its text and files back. Text,
/// cursor and files live in the conversation's draft: a composer built for
/// it again shows them, and a send that fails after this one is gone puts
/// them back there.
class Composer final : public QWidget {
    Q_OBJECT
public:
    Composer(config::ThemeManager &theme, core::ErrorZone &zone, CompletionMode mode, ComposerActions actions,
        DraftSlot draft, kit::AvatarPictures *pictures = nullptr, QWidget *parent = nullptr);
    ~Composer() override;

    void setModel(const ComposerModel &model);
    const ComposerModel &model() const { return m_model; }
    /// What the popups choose from; open popups follow at once.
    void setCompletionSources(const CompletionSources &sources);

    /// Enter with no popup open.
    void send();
    void pickFiles();
    void removeAttachment(int index);

    CompletionMode mode() const { return m_mode; }
    bool isSending() const { return m_sending; }
    const CompletionState &completion() const { return m_completion; }
    const std::optional<models::SlashCommand> &highlightedCommand() const { return m_highlightedCommand; }
    const std::optional<MentionCandidate> &highlightedMention() const { return m_highlightedMention; }
    QList<flows::PendingFile> pendingFiles() const;
    ComposerTextEdit *input() const { return m_input; }
    /// The input's rounded box with the attach button, where the popups stand.
    QWidget *field() const { return m_box; }
    ReplyPreview *replyBar() const { return m_reply; }
    AttachmentStrip *attachmentStrip() const { return m_strip; }
    QToolButton *attachButton() const { return m_attach; }
    QLabel *counter() const { return m_counter; }
    QLabel *progress() const { return m_progress; }
    MentionPopup *mentionPopup() const { return m_mentionPopup; }
    SlashPopup *slashPopup() const { return m_slashPopup; }
    ArgsHintBar *argsHintBar() const { return m_hintBar; }

protected:
    /// A conversation opening gives its composer the keyboard, so what is typed next lands there.
    void showEvent(QShowEvent *event) override;

private:
    void takeFocusOnOpen();

    struct Pending {
        flows::PendingFile file;
        QImage preview;
    };

    bool onKey(QKeyEvent *event);
    void onEdited();
    void setCompletion(const CompletionState &state);
    void refreshPopups();
    void chooseMention(const MentionCandidate &candidate);
    void chooseCommand(const models::SlashCommand &command);
    void closeSlash();
    void closeMention();
    void addFiles(const PickedFiles &picked);
    /// Shows the draft's text, cursor and files.
    void showDraft();
    void keepDraft();
    void refreshStrip();
    void setSending(bool sending);
    void showProgress(int uploaded, int total);
    void applyStyle();
    void showCounter();
    [[nodiscard]] QCoro::Task<> deliver(flows::SendJob job, QList<Pending> taken);

    config::ThemeManager &m_theme;
    core::ErrorZone &m_zone;
    CompletionMode m_mode;
    ComposerActions m_actions;
    DraftSlot m_draft;
    ComposerModel m_model;
    CompletionSources m_sources;
    CompletionState m_completion;
    std::optional<models::SlashCommand> m_highlightedCommand;
    std::optional<MentionCandidate> m_highlightedMention;
    QList<Pending> m_pending;
    bool m_sending = false;
    /// Until the input has had the keyboard once: it takes it when shown and enabled.
    bool m_focusOnOpen = true;

    ReplyPreview *m_reply;
    AttachmentStrip *m_strip;
    QLabel *m_progress;
    QLabel *m_counter;
    kit::BoxWidget *m_box;
    QToolButton *m_attach;
    ComposerTextEdit *m_input;
    PopupAnchor *m_anchor;
    MentionPopup *m_mentionPopup;
    SlashPopup *m_slashPopup;
    ArgsHintBar *m_hintBar;
};

} // namespace quenli::ui::messages
