#pragma once

#include "config/theme_manager.h"
#include "config/theme_mode.h"
#include "core/clock.h"
#include "core/error_zone.h"
#include "core/preferences.h"
#include "providers/attachment_urls.h"
#include "providers/user_map.h"
#include "supabase/secret_store.h"
#include "supabase/supabase_client.h"
#include "support/fake_transport.h"
#include "ui/kit/avatar_pictures.h"
#include "ui/kit/network_image_cache.h"
#include "ui/messages/invite_card.h"
#include "ui/messages/message_list_model.h"
#include "ui/messages/message_list_view.h"

#include <QTemporaryDir>
#include <QWidget>

#include <memory>

namespace quenli::testing {

/// A message list in a window of its own, over a model the test feeds, with
/// images served from memory: a public attachment path resolves without a
/// request and its image arrives one turn after it is asked for.
struct ListFixture {
    explicit ListFixture(QSize window = { 800, 600 }, ui::messages::RowActions rows = {});
    ~ListFixture();

    static ui::messages::RowMessage message(int n, const QString &author, qint64 seconds, const QString &text = {});
    static models::User user(const QString &id, const QString &name, bool bot = false);
    void setUsers(const QList<models::User> &users);
    /// Rows `from` to `to`, 60 s apart, alternating between two authors every three.
    static QList<ui::messages::RowMessage> range(int from, int to);
    /// The id of the row at the top edge of the viewport and its y.
    QPair<QString, int> topRow() const;

    QTemporaryDir dir;
    core::Preferences preferences;
    config::ThemeModeNotifier mode;
    config::ThemeManager theme;
    FakeTransport transport;
    supabase::InMemorySecretStore secrets;
    core::ManualClock clock;
    supabase::SupabaseClient client;
    core::ErrorZone zone;
    /// The image bytes served for every address.
    QByteArray imageBytes;
    /// While set, images are asked for but none arrives.
    bool imagesHeld = false;
    int fetches = 0;
    std::unique_ptr<ui::kit::NetworkImageCache> images;
    std::unique_ptr<providers::AttachmentUrls> urls;
    std::unique_ptr<ui::kit::AvatarPictures> avatars;
    /// Invite look-ups answer from `invitesByCode` (none for a code not in it) one turn later.
    QHash<QString, ui::messages::InviteCardData> invitesByCode;
    QStringList lookUps;
    std::unique_ptr<ui::messages::InviteCardStore> invites;
    QWidget window;
    ui::messages::MessageListModel *model = nullptr;
    ui::messages::MessageListView *view = nullptr;
    int loadMoreCalls = 0;
    bool moreAvailable = true;
    QStringList opened;
    QStringList profiles;
    /// "message id:attachment" of each image opened.
    QStringList openedImages;
};

QByteArray pngOf(QSize size);

} // namespace quenli::testing
