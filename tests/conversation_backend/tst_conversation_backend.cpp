#include "tst_conversation_backend.h"

#include "client_user.h"
#include "config/theme_manager.h"
#include "config/theme_mode.h"
#include "flows/dashboard_flow.h"
#include "module/app_context.h"
#include "module/backend_session.h"
#include "shell/connectivity_notifier.h"
#include "supabase/realtime_client.h"
#include "support/coro_test.h"
#include "support/fake_platform.h"
#include "ui/messages/conversation_adapters.h"
#include "ui/messages/conversation_view.h"
#include "ui/messages/message_list_model.h"

#include <QAbstractItemModelTester>
#include <QRandomGenerator>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <memory>

using namespace quenli;
using namespace quenli::testing;
using ui::messages::MessageListModel;

namespace {

QString s(const char16_t *text)
{
    return QString::fromUtf16(text);
}

/// A user of the whole client with the main screen's state, on the local backend.
struct ConversationUser : ClientUser {
    explicit ConversationUser(const QString &stem)
        : ClientUser(stem)
        , preferences(prefsDir.filePath(s(u"theme.json")))
        , mode(preferences)
        , theme(mode, nullptr, std::chrono::milliseconds(0))
    {
    }

    void open()
    {
        openFlow();
        ui::panels::PanelDeps deps { session->auth(), session->presence(), session->servers(), session->permissions(),
            session->messages(), session->social(), theme, context->errorZone() };
        view.reset(ui::messages::makeChannelConversation(deps));
        view->resize(800, 600);
        view->show();
    }

    core::Preferences preferences;
    config::ThemeModeNotifier mode;
    config::ThemeManager theme;
    std::unique_ptr<ui::messages::ConversationView> view;
};

QString idAt(const MessageListModel &model, int row)
{
    return model.index(row).data(MessageListModel::IdRole).toString();
}

QStringList shownIds(const MessageListModel &model)
{
    QStringList ids;
    for (int row = 0; row < model.rowCount(); ++row)
        ids.append(idAt(model, row));
    return ids;
}

QStringList heldIds(const QList<models::Message> &messages)
{
    QStringList ids;
    for (const models::Message &message : messages)
        ids.append(message.id);
    return ids;
}

} // namespace

void TestConversationBackend::listFollowsPagesFeedAndSwitches()
{
    BackendSession bob(s(u"bob"));
    ConversationUser ann(s(u"ann"));
    bob.servers->serversProvider.get();
    const QString serverId = runTask(bob.servers->serversProvider.get().create(unique(s(u"Club")))).id;
    bob.servers->selectedServerIdProvider.set(serverId);
    bob.servers->channelsProvider.get();
    QVERIFY(waitUntil([&] { return bob.servers->channelsProvider.get().isLoaded(); }));
    QString general;
    for (const models::Channel &channel : bob.servers->sortedChannelsProvider.read()) {
        if (channel.type == models::ChannelType::Text && general.isEmpty())
            general = channel.id;
    }
    const QString other
        = runTask(bob.servers->channelsProvider.get().create(std::nullopt, s(u"other"), models::ChannelType::Text)).id;
    QJsonObject invite { { s(u"server_id"), serverId }, { s(u"created_by"), bob.userId() },
        { s(u"code"), newInviteCode() } };
    runTask(bob.client.from(s(u"server_invites")).insert(invite).execute());
    runTask(ann.session->client().rpc(s(u"join_server"), QJsonObject { { s(u"p_code"), invite.value(s(u"code")) } }));

    // Two pages of history.
    QJsonArray rows;
    const core::UtcTime start = core::UtcTime::parseIso(s(u"2026-01-01T10:00:00Z"));
    for (int n = 1; n <= 100; ++n) {
        rows.append(QJsonObject { { s(u"channel_id"), general }, { s(u"user_id"), bob.userId() },
            { s(u"content"), s(u"history %1").arg(n) },
            { s(u"created_at"), start.addMicroseconds(qint64(n) * 60'000'000).toIso() } });
    }
    runTask(bob.client.from(s(u"messages")).insert(rows).execute());

    ann.open();
    QVERIFY(waitUntil([&] {
        return ann.session->servers().selectedChannelIdProvider.read() == general
            && ann.joined(s(u"messages-") + general);
    }));
    MessageListModel *model = ann.view->model();
    QAbstractItemModelTester tester(model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    QVERIFY(waitUntil([&] { return model->messageCount() == 50; }));
    QCOMPARE(idAt(*model, 49), ann.session->messages().channelMessagesProvider.read().messages.last().id);
    const QPersistentModelIndex middle = model->index(25);
    const QString middleId = middle.data(MessageListModel::IdRole).toString();

    // Scrolled to the top: the older page lands above.
    auto *list = ann.view->list();
    QVERIFY(waitUntil([&] { return list->verticalScrollBar()->maximum() > 200; }));
    list->verticalScrollBar()->setValue(0);
    QVERIFY(waitUntil([&] { return model->messageCount() == 100 && !model->isLoadingMore(); }));
    QCOMPARE(shownIds(*model), heldIds(ann.session->messages().channelMessagesProvider.read().messages));

    // Real time: one insert below, an edit and a delete.
    QJsonObject fresh { { s(u"channel_id"), general }, { s(u"user_id"), bob.userId() }, { s(u"content"), s(u"live") } };
    const QString liveId
        = runTask(bob.client.from(s(u"messages")).insert(fresh).select(s(u"id")).single()).value(s(u"id")).toString();
    QVERIFY(waitUntil([&] { return model->messageCount() == 101 && idAt(*model, 100) == liveId; }));
    runTask(bob.client.from(s(u"messages"))
                .update(QJsonObject { { s(u"content"), s(u"live, edited") } })
                .eq(s(u"id"), liveId)
                .execute());
    QVERIFY(
        waitUntil([&] { return model->index(model->rowOf(liveId)).data().toString().endsWith(s(u"live, edited")); }));
    const QString gone = idAt(*model, 10);
    runTask(bob.client.from(s(u"messages")).remove().eq(s(u"id"), gone).execute());
    QVERIFY(waitUntil([&] { return model->rowOf(gone) == -1; }));
    QCOMPARE(model->messageCount(), 100);
    QCOMPARE(shownIds(*model), heldIds(ann.session->messages().channelMessagesProvider.read().messages));

    // The row kept its identity through every insert above and below.
    QVERIFY(middle.isValid());
    QCOMPARE(middle.data(MessageListModel::IdRole).toString(), middleId);

    // Another channel: an empty conversation with its welcome.
    ann.session->servers().selectedChannelIdProvider.set(other);
    QVERIFY(waitUntil([&] { return ann.view->screen().state == ui::messages::ConversationScreenModel::State::Empty; }));
    QCOMPARE(model->messageCount(), 0);
    QCOMPARE(ann.view->screen().title, s(u"Welcome to #other"));
    QVERIFY(!middle.isValid());
    QVERIFY(ann.errors.isEmpty());
}
