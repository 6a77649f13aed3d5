#pragma once

#include "flows/composer_rules.h"
#include "flows/unconfirmed_sends.h"

#include <QCoroTask>
#include <QList>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace quenli::module {
class BackendSession;
}

namespace quenli::flows {

/// One send of a composer, decided synchronously when Enter is pressed (the
/// reply target already taken from its holder), delivered afterwards.
struct SendJob {
    enum class Kind {
        /// Uploads the files, then stores the message.
        Message,
        /// Stores the ":::slash" block, then calls the extension's webhook.
        Command,
    };
    Kind kind = Kind::Message;
    /// The channel id, or the friend's users id.
    QString conversationId;
    /// users.id of the sender.
    QString userId;
    std::optional<QString> content;
    QList<PendingFile> files;
    std::optional<QString> replyTo;
    // A known command.
    QString serverId;
    QString extensionId;
    SlashText slash;
    /// What goes back into the input when the send fails.
    QString unsentText;
};

/// Told after each upload: files stored so far, files in all.
using UploadProgress = std::function<void(int uploaded, int total)>;

/// The send steps of the channel composer. `trimmed` is the input's text
/// without leading and trailing white space. None: nothing is sent (nobody
/// signed in, no open channel, a command without a selected server), and
/// the input keeps its text.
std::optional<SendJob> prepareChannelSend(
    module::BackendSession &backend, const QString &trimmed, const QList<PendingFile> &files);
/// Uploads, stores and, for a command, calls the webhook; the stored row goes
/// into the open channel's holder at once. Failures reach the caller; files
/// stored before a failure stay. The row's id comes from `unconfirmed`: the
/// same message sent again after a failed store keeps its id.
[[nodiscard]] QCoro::Task<> deliverChannelSend(module::BackendSession &backend, std::shared_ptr<UploadStamps> stamps,
    std::shared_ptr<UnconfirmedSends> unconfirmed, SendJob job, UploadProgress progress = {});

/// The direct-message composer's: a text starting with "/" is ordinary text.
std::optional<SendJob> prepareDirectSend(
    module::BackendSession &backend, const QString &trimmed, const QList<PendingFile> &files);
[[nodiscard]] QCoro::Task<> deliverDirectSend(module::BackendSession &backend, std::shared_ptr<UploadStamps> stamps,
    std::shared_ptr<UnconfirmedSends> unconfirmed, SendJob job, UploadProgress progress = {});

} // namespace quenli::flows
