#include "tst_panels.h"

#include "screen_fixture.h"
#include "state/verbs.h"
#include "ui/panels/member_list.h"

#include <QAbstractButton>
#include <QLabel>

using namespace quenli;
using namespace quenli::testing;

void TestPanels::serverPanelListsMembersWithBotTag()
{
    ScreenFixture f;
    f.signIn();
    QJsonObject bot = userRow(s(u"bot-1"), s(u"Helper"));
    bot.insert(s(u"is_bot"), true);
    const QJsonArray members { QJsonObject { { s(u"id"), s(u"m-1") }, { s(u"user_id"), s(u"me") },
                                   { s(u"server_id"), s(u"s1") }, { s(u"users"), userRow(s(u"me"), s(u"Me")) } },
        QJsonObject { { s(u"id"), s(u"m-2") }, { s(u"user_id"), s(u"bot-1") }, { s(u"server_id"), s(u"s1") },
            { s(u"users"), bot } } };
    for (int i = 0; i < 3; ++i)
        f.transport->on("GET", s(u"/rest/v1/server_members"), 200, body(members));
    const QJsonObject server { { s(u"id"), s(u"s1") }, { s(u"name"), s(u"Studio") },
        { s(u"icon_url"), QJsonValue::Null }, { s(u"owner_id"), s(u"me") },
        { s(u"created_at"), s(u"2026-01-01T00:00:00Z") }, { s(u"channel_order"), QJsonArray() },
        { s(u"category_order"), QJsonArray() }, { s(u"role_order"), QJsonArray() } };
    f.transport->always("GET", s(u"/rest/v1/users?select=server_order&id=eq.me"), 200,
        body(QJsonObject { { s(u"server_order"), QJsonArray { s(u"s1") } } }));
    f.transport->always("GET", s(u"/rest/v1/servers?select=*&id=in."), 200, body(QJsonArray { server }));
    auto &screen = f.open();
    f.backend->servers().selectedServerIdProvider.set(s(u"s1"));
    screen.flow().toggleShowMembers();
    ui::panels::MemberList *list = nullptr;
    QTRY_VERIFY((list = f.find<ui::panels::MemberList>(s(u"serverPanel"))) && list->items().indexOf(s(u"m-2")) >= 0);
    const ui::panels::MemberListItems &rows = list->items();
    QVERIFY(rows.row(rows.indexOf(s(u"m-2"))).bot);
    QCOMPARE(rows.row(rows.indexOf(s(u"m-2"))).text, s(u"Helper"));
    QVERIFY(rows.indexOf(s(u"m-1")) >= 0);
    QVERIFY(!rows.row(rows.indexOf(s(u"m-1"))).bot);
}
