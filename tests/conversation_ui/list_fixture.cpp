/*
 * Puts a working message list into its own window and feeds it from memory, so tests can drive it
 * without a server. The constructor connects the image cache, attachment addresses, avatars and
 * invite look-ups to the model, and turns the view's callbacks into counters and lists that tests
 * read afterwards. Images and look-ups answer through the event loop, so a test can see the
 * loading state first.
 */
#include "list_fixture.h"

#include "support/png.h"

#include <QCoroTimer>
#include <QImage>
#include <QVBoxLayout>

namespace quenli::testing {

using ui::messages::RowMessage;

QByteArray pngOf(QSize size)
{
    return encodedPng(size, Qt::darkCyan, QImage::Format_RGB32);
}

// Initialisers run in declaration order: `dir` must exist before `preferences` places a file in
// it, and `transport`, `secrets` and `clock` before `client` receives them.
ListFixture::ListFixture(QSize size, ui::messages::RowActions rows)
    : preferences(dir.filePath(QStringLiteral("p.json")))
    , mode(preferences)
    , theme(mode, nullptr, std::chrono::milliseconds(0))
    , clock(core::UtcTime::parseIso(QStringLiteral("2026-03-01T12:00:00Z")))
    , client(supabase::ClientOptions { QUrl(QStringLiteral("http://127.0.0.1:9")), QStringLiteral("anon") }, transport,
          secrets, clock)
{
    imageBytes = pngOf({ 800, 400 });
    images = std::make_unique<ui::kit::NetworkImageCache>(
        [this](QUrl) -> QCoro::Task<QByteArray> {
            // Counted when the fetch starts, so an image held back by `imagesHeld` counts too. The
            // bytes are read only at the end, after any hold.
            ++fetches;
            co_await QCoro::sleepFor(std::chrono::milliseconds(0));
            while (imagesHeld)
                co_await QCoro::sleepFor(std::chrono::milliseconds(5));
            co_return imageBytes;
        },
        dir.filePath(QStringLiteral("images")), zone);
    urls = std::make_unique<providers::AttachmentUrls>(client, clock, zone);
    avatars = std::make_unique<ui::kit::AvatarPictures>(
        *images, [](const QString &path, int) { return QUrl(QStringLiteral("http://127.0.0.1:9/") + path); });
    ui::messages::InviteCardActions inviteActions;
    inviteActions.lookUp = [this](QString code) -> QCoro::Task<std::optional<ui::messages::InviteCardData>> {
        lookUps.append(code);
        co_await QCoro::sleepFor(std::chrono::milliseconds(0));
        if (!invitesByCode.contains(code))
            co_return std::nullopt;
        co_return invitesByCode.value(code);
    };
    invites = std::make_unique<ui::messages::InviteCardStore>(inviteActions, zone);
    model = new ui::messages::MessageListModel({ urls.get(), images.get(), avatars.get(), invites.get() });
    ui::messages::MessageListActions actions;
    actions.canLoadMore = [this] { return moreAvailable && !model->isLoadingMore(); };
    actions.loadMore = [this] {
        ++loadMoreCalls;
        // Stays set until the test clears it, and meanwhile `canLoadMore` answers false.
        model->setLoadingMore(true);
    };
    actions.openLink = [this](const QString &address) { opened.append(address); };
    actions.showProfile = [this](const QString &userId) { profiles.append(userId); };
    actions.openImage = [this](const QString &messageId, int attachment) {
        openedImages.append(messageId + QLatin1Char(':') + QString::number(attachment));
    };
    actions.rows = std::move(rows);
    view = new ui::messages::MessageListView(theme, actions, &window);
    model->setParent(view);
    view->setMessageModel(model);
    auto *layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(view);
    window.resize(size);
    window.show();
}

// Members go in reverse order, so `window` deletes the view, and with it the model, before the
// caches and stores the model points at.
ListFixture::~ListFixture() = default;

RowMessage ListFixture::message(int n, const QString &author, qint64 seconds, const QString &text)
{
    RowMessage row;
    row.id = QStringLiteral("m") + QString::number(n);
    row.authorId = author;
    row.content = text.isEmpty() ? QStringLiteral("message %1").arg(n) : text;
    row.createdAt
        = core::UtcTime::parseIso(QStringLiteral("2026-03-01T10:00:00Z")).addMicroseconds(seconds * 1'000'000);
    return row;
}

// Dividing by three sets the author: rows 1 and 2 are by u1, rows 3 to 5 by u2, row 6 by u1 again.
// Starting at 1 therefore makes the first group one row short.
QList<RowMessage> ListFixture::range(int from, int to)
{
    QList<RowMessage> rows;
    for (int n = from; n <= to; ++n)
        rows.append(message(n, (n / 3) % 2 ? QStringLiteral("u2") : QStringLiteral("u1"), qint64(n) * 60));
    return rows;
}

models::User ListFixture::user(const QString &id, const QString &name, bool bot)
{
    models::User u;
    u.id = id;
    u.username = name.toLower();
    u.displayName = name;
    u.isBot = bot;
    return u;
}

void ListFixture::setUsers(const QList<models::User> &list)
{
    auto map = std::make_shared<providers::UserMap>();
    for (const models::User &u : list)
        map->insert(u.id, u);
    model->setUsers(map);
}

// The y is negative when the row is partly scrolled off the top. With no row there, the index is
// invalid and the id comes back empty.
QPair<QString, int> ListFixture::topRow() const
{
    const QModelIndex index = view->indexAt(QPoint(10, 1));
    return { index.data(ui::messages::MessageListModel::IdRole).toString(), view->visualRect(index).top() };
}

} // namespace quenli::testing
