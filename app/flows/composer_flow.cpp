/*
 * Sends channel and direct messages in two steps. The prepare functions run at once: they copy the
 * signed-in user, the selected conversation and the reply target into a SendJob, or return none
 * when a needed part is missing. The deliver functions are coroutines that work from that copy:
 * storeOnce picks the message id, the files are uploaded, and the message is stored with their
 * records. A slash command also calls the extension webhook after its message is stored.
 */
#include "flows/composer_flow.h"

#include "module/backend_session.h"
#include "services/message_file_service.h"

#include <algorithm>

namespace quenli::flows {

namespace {

using ObjectName = std::function<QString(qint64 millis, const QString &fileName)>;

/// Stores the files in order, each under its own stamp; the records in the same order.
QCoro::Task<QList<models::Attachment>> uploadAll(module::BackendSession &backend, std::shared_ptr<UploadStamps> stamps,
    QList<PendingFile> files, ObjectName objectName, UploadProgress progress)
{
    services::MessageFileService storage(backend.client());
    QList<models::Attachment> records;
    const int total = int(files.size());
    for (const PendingFile &file : files) {
        const QString objectPath = objectName(stamps->next(), file.name);
        // Uploads run one after another. If the second of three throws, the third isn't started
        // and no records are returned, so no message is stored.
        const QString stored = co_await storage.upload(objectPath, file.bytes, file.name);
        records.append(attachmentRecord(stored, file));
        // Reported after a finished file: three files give 1 of 3, 2 of 3 and 3 of 3. The callback
        // may be empty.
        if (progress)
            progress(int(records.size()), total);
    }
    co_return records;
}

std::optional<QList<models::Attachment>> presentOrNone(const QList<models::Attachment> &records)
{
    return records.isEmpty() ? std::nullopt : std::optional(records);
}

std::optional<models::SlashCommand> knownCommand(module::BackendSession &backend, const QString &name)
{
    const auto &commands = backend.extensions().slashCommandsProvider.read();
    // While the command list has no data, no command is known, and the caller then sends the text
    // as an ordinary message.
    if (commands.status != state::Async<QList<models::SlashCommand>>::Status::Data || !commands.data)
        return std::nullopt;
    const auto found = std::find_if(commands.data->cbegin(), commands.data->cend(),
        [&](const models::SlashCommand &command) { return command.command == name; });
    return found == commands.data->cend() ? std::nullopt : std::optional(*found);
}

QStringList fileNames(const QList<PendingFile> &files)
{
    QStringList names;
    for (const PendingFile &file : files)
        names.append(file.name);
    return names;
}

/// Runs `store` with the id the message gets; a failed store leaves it
/// unconfirmed, so sending the same message again keeps that id.
template <class Store> QCoro::Task<> storeOnce(UnconfirmedSends &unconfirmed, const SendJob &job, Store store)
{
    const QStringList files = fileNames(job.files);
    const QString text = job.content.value_or(QString());
    // A resend is recognised by conversation, text and file names; the contents of the files play
    // no part. Missing content counts as empty text.
    const QString id = unconfirmed.idFor(job.conversationId, text, files);
    try {
        co_await store(id);
    } catch (...) {
        // This covers failed uploads too, since they run inside `store`. The rethrow lets the
        // caller learn of the failure.
        unconfirmed.failed(job.conversationId, text, files, id);
        throw;
    }
    unconfirmed.settled(job.conversationId);
}

std::optional<QString> contentOf(const QString &trimmed)
{
    // A message of files alone has no content instead of an empty one.
    return trimmed.isEmpty() ? std::nullopt : std::optional(trimmed);
}

} // namespace

std::optional<SendJob> prepareChannelSend(
    module::BackendSession &backend, const QString &trimmed, const QList<PendingFile> &files)
{
    if (trimmed.isEmpty() && files.isEmpty())
        return std::nullopt;
    const auto &me = backend.auth().currentUserProvider.read();
    const auto &channelId = backend.servers().selectedChannelIdProvider.read();
    // Leaving here, before the reply target is cleared, keeps that target for the next try.
    if (!me || !channelId)
        return std::nullopt;
    SendJob job;
    // The ids are copied, so switching channels during a slow upload doesn't redirect the message.
    job.conversationId = *channelId;
    job.userId = me->id;
    auto &reply = backend.messages().replyToMessageProvider;
    // Text sent with files is not parsed as a command, so a command job has no files to upload.
    const std::optional<SlashText> slash = files.isEmpty() ? slashTextOf(trimmed) : std::nullopt;
    if (slash) {
        const auto &serverId = backend.servers().selectedServerIdProvider.read();
        if (!serverId)
            return std::nullopt;
        job.unsentText = slash->text();
        if (const auto command = knownCommand(backend, slash->command)) {
            // The block answers nothing: the reply target stays for the next message.
            job.kind = SendJob::Kind::Command;
            job.serverId = *serverId;
            job.extensionId = command->extensionId;
            job.slash = *slash;
            job.content = slashMessageContent(*slash);
            return job;
        }
        // An unknown command goes out as plain text and, unlike a known one, uses up the reply
        // target.
        job.content = slash->text();
    } else {
        job.content = contentOf(trimmed);
        job.files = files;
        job.unsentText = trimmed;
    }
    if (const auto &target = reply.read())
        job.replyTo = target->id;
    // Cleared when the job is made, not when it is delivered; from here on the job holds the id.
    reply.set(std::nullopt);
    return job;
}

// The job is held by value and the stamps and unconfirmed sends by shared pointer, so they last
// through the waits even if the caller lets go of its own. The lambda's references point into this
// coroutine's frame, which lives on while storeOnce is awaited.
QCoro::Task<> deliverChannelSend(module::BackendSession &backend, std::shared_ptr<UploadStamps> stamps,
    std::shared_ptr<UnconfirmedSends> unconfirmed, SendJob job, UploadProgress progress)
{
    const QString channelId = job.conversationId;
    const QString userId = job.userId;
    co_await storeOnce(*unconfirmed, job, [&](QString id) -> QCoro::Task<> {
        ObjectName objectName = [channelId, userId](qint64 millis, const QString &fileName) {
            return channelFileObject(channelId, userId, millis, fileName);
        };
        const QList<models::Attachment> records
            = co_await uploadAll(backend, stamps, job.files, std::move(objectName), std::move(progress));
        auto &service = backend.messages().messageServiceProvider.get();
        const models::Message stored
            = co_await service.sendMessage(channelId, job.content, presentOrNone(records), job.replyTo, id);
        // Shown at once; the feed's copy of the same row replaces it.
        backend.messages().channelMessagesProvider.get().addMessage(stored);
    });
    // Reached once the message is stored and its id settled. A webhook call that throws therefore
    // leaves the message in place, and the error goes to the caller.
    if (job.kind == SendJob::Kind::Command) {
        services::MessageFileService webhook(backend.client());
        const QJsonObject body = slashCommandBody(job.serverId, job.extensionId, job.slash, channelId, userId);
        co_await webhook.invokeExtensionWebhook(body);
    }
}

// Works like prepareChannelSend without the command case: slash text stays ordinary content here.
std::optional<SendJob> prepareDirectSend(
    module::BackendSession &backend, const QString &trimmed, const QList<PendingFile> &files)
{
    if (trimmed.isEmpty() && files.isEmpty())
        return std::nullopt;
    const auto &me = backend.auth().currentUserProvider.read();
    const auto &friendId = backend.social().selectedFriendIdProvider.read();
    if (!me || !friendId)
        return std::nullopt;
    SendJob job;
    // For direct messages the conversation id is the friend's id, which deliverDirectSend reads
    // back.
    job.conversationId = *friendId;
    job.userId = me->id;
    job.content = contentOf(trimmed);
    job.files = files;
    job.unsentText = trimmed;
    auto &reply = backend.messages().replyToDmProvider;
    if (const auto &target = reply.read())
        job.replyTo = target->id;
    reply.set(std::nullopt);
    return job;
}

QCoro::Task<> deliverDirectSend(module::BackendSession &backend, std::shared_ptr<UploadStamps> stamps,
    std::shared_ptr<UnconfirmedSends> unconfirmed, SendJob job, UploadProgress progress)
{
    const QString userId = job.userId;
    const QString friendId = job.conversationId;
    co_await storeOnce(*unconfirmed, job, [&](QString id) -> QCoro::Task<> {
        ObjectName objectName
            = [userId](qint64 millis, const QString &fileName) { return directFileObject(userId, millis, fileName); };
        const QList<models::Attachment> records
            = co_await uploadAll(backend, stamps, job.files, std::move(objectName), std::move(progress));
        auto &service = backend.messages().messageServiceProvider.get();
        const models::DirectMessage stored
            = co_await service.sendDirectMessage(job.content, friendId, presentOrNone(records), job.replyTo, id);
        auto &holder = backend.messages().dmMessagesProvider.get();
        // Read after the message is stored, because the user may have opened another conversation
        // during the wait.
        const auto &open = holder.loadedKey();
        // This holder adds whatever it is given: only the open pair's message.
        if (open && open->userId == userId && open->friendId == friendId)
            holder.addMessage(stored);
    });
}

} // namespace quenli::flows
