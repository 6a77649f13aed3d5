/*
 * Builds a signed-in user with a themed, visible page for home panels, and offers helpers that
 * write test rows straight into the database through psql. Rows written that way do not pass
 * through the user's client, so a test writes them first and then calls reload() to make the
 * client fetch them. The panels use the session and theme held here, so they are torn down before
 * either.
 */
#include "home_user.h"

#include "providers/auth_providers.h"
#include "providers/social_providers.h"
#include "supabase/auth_client.h"
#include "supabase/supabase_client.h"
#include "support/backend_main.h"
#include "support/coro_test.h"

#include <QProcess>
#include <QTest>

#include <stdexcept>

namespace quenli::testing {

HomeUser::HomeUser(const QString &stem)
    : ClientUser(stem)
{
    themeMode = std::make_unique<config::ThemeModeNotifier>(context->preferences());
    theme = std::make_unique<config::ThemeManager>(*themeMode, nullptr, std::chrono::milliseconds(0));
    page.resize(1000, 760);
    page.setPalette(theme->current().palette());
    page.show();
    layer = new ui::kit::OverlayLayer(&page);
    snacks = new ui::kit::SnackBarHost(&page, *theme);
    snacks->setObjectName(ui::kit::SnackBarHost::kRootName);
}

HomeUser::~HomeUser()
{
    // Direct children only: deleting one takes its descendants along, so a recursive list would
    // hold pointers already freed. The panels go while the theme and session still exist.
    for (QWidget *child : page.findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly))
        delete child;
    settle();
}

ui::dashboard::ServerActionDeps HomeUser::deps()
{
    ui::panels::PanelDeps panels { session->auth(), session->presence(), session->servers(), session->permissions(),
        session->messages(), session->social(), session->roles(), *theme, context->errorZone() };
    return { panels, session->voice(), layer, nullptr, context->clock(), {}, {} };
}

void HomeUser::reload()
{
    auto &friendships = session->social().friendshipsProvider;
    // The old list may already be loaded, so isLoaded alone would pass at once; a changed address
    // shows that a new value has replaced it.
    const auto *before = &friendships.get();
    const QString refreshToken = session->client().auth().session()->refreshToken;
    runTask(session->client().auth().setSession(refreshToken));
    if (!waitUntil([&] { return &friendships.get() != before && friendships.read().isLoaded; }))
        throw std::runtime_error("the friendships did not load again");
}

QStringList sql(const QString &statement)
{
    QProcess psql;
    psql.start(QStringLiteral("psql"),
        { backend().dbUrl(), QStringLiteral("-v"), QStringLiteral("ON_ERROR_STOP=1"), QStringLiteral("-tAc"),
            statement });
    psql.waitForFinished();
    // ON_ERROR_STOP makes a failed statement end psql with a non-zero code, which turns into an
    // exception carrying its error text.
    if (psql.exitCode() != 0)
        throw std::runtime_error(psql.readAllStandardError().toStdString());
    // Each row is one line without header or padding. Empty lines are dropped, so a select that
    // finds nothing gives an empty list.
    QStringList rows = QString::fromUtf8(psql.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
    return rows;
}

void link(const QString &requesterId, const QString &addresseeId, const QString &status)
{
    sql(QStringLiteral("insert into public.friendships (requester_id, addressee_id, status) values ('%1', '%2', '%3')")
            .arg(requesterId, addresseeId, status));
}

void directMessage(const QString &senderId, const QString &recipientId, const QString &at)
{
    sql(QStringLiteral("insert into public.direct_messages (sender_id, recipient_id, content, created_at) "
                       "values ('%1', '%2', 'hi', '%3')")
            .arg(senderId, recipientId, at));
}

} // namespace quenli::testing
