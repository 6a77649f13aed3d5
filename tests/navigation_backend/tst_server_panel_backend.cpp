/*
 * Checks that a server's side panel follows an extension's broadcasts. SQL creates the server, its
 * member and the extensions; the panel is then built from the client's providers, and the test
 * clicks its rail, posts a state over REST and polls what the renderer shows. The server and
 * extension ids together name the realtime channel, and the server id names the preference that
 * remembers the chosen tab.
 */
#include "tst_server_panel_backend.h"

#include "client_user.h"
#include "config/theme_manager.h"
#include "config/theme_mode.h"
#include "flows/panel_events.h"
#include "home_user.h"
#include "providers/server_providers.h"
#include "supabase/realtime_client.h"
#include "supabase/supabase_client.h"
#include "support/backend_main.h"
#include "support/coro_test.h"
#include "ui/dashboard/server_panel_wiring.h"
#include "ui/panels/extension_panel_view.h"
#include "ui/panels/member_list.h"
#include "ui/panels/panel_renderer.h"
#include "ui/panels/server_panel.h"

#include <QAbstractButton>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>
#include <QProcess>
#include <QTest>

using namespace quenli;
using namespace quenli::testing;

namespace {

/// A broadcast as an extension's backend sends it: over REST with the service key.
int broadcast(const QString &topic, const QJsonObject &payload)
{
    // Returns the HTTP status, or 0 when no response has arrived by the end of the wait, since the
    // attribute is then unset.
    QNetworkAccessManager network;
    QUrl url = backend().url();
    url.setPath(u"/realtime/v1/api/broadcast"_qs);
    QNetworkRequest request(url);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArray("application/json"));
    request.setRawHeader("apikey", backend().serviceKey().toUtf8());
    request.setRawHeader("Authorization", "Bearer " + backend().serviceKey().toUtf8());
    const QJsonObject message { { u"topic"_qs, topic }, { u"event"_qs, u"panel_update"_qs }, { u"payload"_qs, payload },
        { u"private"_qs, true } };
    // The endpoint takes a list of messages, so the single one is wrapped in an array.
    QNetworkReply *reply
        = network.post(request, QJsonDocument(QJsonObject { { u"messages"_qs, QJsonArray { message } } }).toJson());
    waitUntil([reply] { return reply->isFinished(); });
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    delete reply;
    return status;
}

// Asks for a joined channel, because one that is listed but still joining does not count as
// following.
bool following(ClientUser &user, const QString &channel)
{
    const QList<supabase::RealtimeChannel *> channels = user.session->client().realtime().channels();
    return std::any_of(channels.cbegin(), channels.cend(),
        [&](const supabase::RealtimeChannel *c) { return c->name() == channel && c->isJoined(); });
}

} // namespace

void TestServerPanelBackend::extensionPanelFollowsItsBroadcasts()
{
    ClientUser me(u"sidepanel"_qs);
    const QString myId = me.id();
    const QString serverId
        = sql(u"insert into public.servers (name, owner_id) values ('Panels', '%1') returning id"_qs.arg(myId))
              .value(0);
    sql(u"insert into public.server_members (server_id, user_id) values ('%1', '%2')"_qs.arg(serverId, myId));
    // The extension is approved and may add a panel, and the next insert enables it for this
    // server.
    const QString extensionId
        = sql(u"insert into public.extensions (name, permissions, status) values ('Polls', '{add_panel}', 'approved') "
              "returning id"_qs)
              .value(0);
    sql(u"insert into public.server_extensions (server_id, extension_id, enabled) values ('%1', '%2', true)"_qs.arg(
        serverId, extensionId));

    config::ThemeModeNotifier mode(me.context->preferences());
    config::ThemeManager theme(mode, nullptr, std::chrono::milliseconds(0));
    const ui::panels::PanelDeps panels { me.session->auth(), me.session->presence(), me.session->servers(),
        me.session->permissions(), me.session->messages(), me.session->social(), me.session->roles(), theme,
        me.context->errorZone() };
    // The callback below keeps this reference. The panel is declared after me, so it is destroyed
    // before the session.
    module::BackendSession &session = *me.session;
    ui::dashboard::ServerPanelDeps side { session.extensions(), me.context->preferences(),
        [&session](QString server, QString extension, flows::PanelEvent event) {
            return flows::sendPanelEvent(session, std::move(server), std::move(extension), std::move(event));
        } };
    // Selected before the panel is made, so the panel starts out on this server.
    me.session->servers().selectedServerIdProvider.set(serverId);
    std::unique_ptr<ui::panels::ServerPanel> panel(ui::dashboard::makeServerPanel(panels, side));
    panel->resize(300, 500);
    panel->show();

    // Two buttons are the members at index 0 and Polls at index 1.
    QVERIFY(waitUntil([&] { return panel->railButtons().size() == 2; }));
    QCOMPARE(panel->railButtons()[1]->toolTip(), u"Polls"_qs);
    QTest::mouseClick(qobject_cast<QAbstractButton *>(panel->railButtons()[1]), Qt::LeftButton);
    const QString key = u"quenli-panel-tab:"_qs + serverId;
    // Read with no wait: the click itself has to store the choice.
    QCOMPARE(me.context->preferences().getString(key), std::optional<QString>(extensionId));
    const QString channel = u"panel:"_qs + serverId + u':' + extensionId;
    // The state is sent just once, so the channel has to be joined first or the panel could miss
    // it.
    QVERIFY(waitUntil([&] { return following(me, channel); }));
    QVERIFY(panel->extensionPanel()->isVisible());

    const QJsonObject state { { u"widgets"_qs,
        QJsonArray { QJsonObject { { u"type"_qs, u"text"_qs }, { u"content"_qs, u"Votes: 3"_qs } } } } };
    // 202 means that the message was accepted, not that it has arrived, hence the wait for the
    // text below.
    QCOMPARE(broadcast(channel, QJsonObject { { u"state"_qs, state } }), 202);
    // Looks up the first control on each call, so it also works after a rebuild. It gives an empty
    // string while there are no controls or the first is not a label.
    const auto shownText = [&] {
        const QList<QWidget *> controls = panel->extensionPanel()->renderer()->controlWidgets();
        auto *label = controls.isEmpty() ? nullptr : qobject_cast<QLabel *>(controls.first());
        return label ? label->text() : QString();
    };
    QVERIFY(waitUntil([&] { return shownText() == u"Votes: 3"_qs; }));

    // Another installation reloads the server's extension list: the shown
    // panel stays as it is meanwhile (the same controls, not rebuilt).
    const QPointer<QWidget> shownControl = panel->extensionPanel()->renderer()->controlWidgets().first();
    const QString otherId
        = sql(u"insert into public.extensions (name, permissions, status) values ('Notes', '{add_panel}', 'approved') "
              "returning id"_qs)
              .value(0);
    sql(u"insert into public.server_extensions (server_id, extension_id, enabled) values ('%1', '%2', true)"_qs.arg(
        serverId, otherId));
    // The third button shows that the list has reloaded, so the checks below run after the event
    // that could have rebuilt the panel.
    QVERIFY(waitUntil([&] { return panel->railButtons().size() == 3; }));
    // A QPointer turns null when its widget is deleted, so this fails if the control was replaced.
    // The next check makes sure that the renderer still uses it.
    QVERIFY(shownControl);
    QCOMPARE(panel->extensionPanel()->renderer()->controlWidgets().first(), shownControl.data());
    QCOMPARE(shownText(), u"Votes: 3"_qs);

    // Back to the members: the description's feed ends and the choice is forgotten.
    QTest::mouseClick(qobject_cast<QAbstractButton *>(panel->railButtons()[0]), Qt::LeftButton);
    QVERIFY(waitUntil([&] { return !following(me, channel); }));
    // The key has to be gone altogether, not left with an empty value.
    QVERIFY(!me.context->preferences().contains(key));
    QVERIFY(panel->members()->isVisible());
    QVERIFY(me.errors.isEmpty());
}
