#include "tst_panels.h"

#include "screen_fixture.h"
#include "state/verbs.h"
#include "ui/kit/row_list_view.h"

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
    auto &screen = f.open();
    f.backend->servers().selectedServerIdProvider.set(s(u"s1"));
    screen.flow().toggleShowMembers();
    ui::kit::RowListView *list = nullptr;
    QTRY_VERIFY(
        (list = f.find<ui::kit::RowListView>(s(u"serverPanel.members"))) && list->rows().indexOf(s(u"bot-1")) >= 0);
    const ui::kit::RowListModel &rows = list->rows();
    QVERIFY(rows.row(rows.indexOf(s(u"bot-1"))).bot);
    QVERIFY(rows.indexOf(s(u"me")) >= 0);
    QVERIFY(!rows.row(rows.indexOf(s(u"me"))).bot);
}
