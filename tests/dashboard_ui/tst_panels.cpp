/*
 * Checks two panels at different depths. The member panel is opened in a full screen fed with
 * canned replies, and its row data is read without looking at pixels. The friend row stands alone
 * under a theme, is rendered to an image and is judged by where the accent colour appears.
 */
#include "tst_panels.h"

#include "screen_fixture.h"
#include "state/verbs.h"
#include "support/themed.h"
#include "ui/panels/friend_item.h"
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
    // The pointer is tested before it is used, as the panel may not exist on the first tries. A
    // negative index means that the row has not arrived, so rows are read only after this wait.
    QTRY_VERIFY((list = f.find<ui::panels::MemberList>(s(u"serverPanel"))) && list->items().indexOf(s(u"m-2")) >= 0);
    const ui::panels::MemberListItems &rows = list->items();
    QVERIFY(rows.row(rows.indexOf(s(u"m-2"))).bot);
    QCOMPARE(rows.row(rows.indexOf(s(u"m-2"))).text, s(u"Helper"));
    QVERIFY(rows.indexOf(s(u"m-1")) >= 0);
    // The counterpart to the bot: a model that tagged every member would fail here.
    QVERIFY(!rows.row(rows.indexOf(s(u"m-1"))).bot);
}

void TestPanels::friendItemMarksFollowTheName()
{
    Themed themed;
    const QColor accent = themed.theme.current().extension.accent;
    ui::panels::FriendItem item(themed.theme, nullptr);
    // The fixed width of 300 gives the limits below their meaning.
    item.resize(300, item.sizeHint().height());
    // The columns holding the unread dot, which is drawn in the accent alone.
    const auto dotColumns = [&](const QString &name) {
        ui::panels::FriendItemModel model;
        model.id = s(u"f1");
        model.user.id = s(u"f1");
        model.user.displayName = name;
        model.isUnread = true;
        item.setModel(model);
        // grab() renders the widget without it being shown in a window.
        const QImage shot = item.grab().toImage();
        const int mid = shot.height() / 2;
        QList<int> columns;
        for (int x = 0; x < shot.width(); ++x) {
            // Only an exact match counts, so blended pixels at the dot's rim are left out. An
            // empty list means that no dot was found on the middle line.
            if (shot.pixelColor(x, mid) == accent)
                columns.append(x);
        }
        return columns;
    };

    // A short name: the dot stands just after it, not at the row's far end.
    const QList<int> shortName = dotColumns(s(u"Al"));
    QVERIFY(!shortName.isEmpty());
    // 150 is half the row, so a dot pushed to the far end would fail.
    QVERIFY2(shortName.last() < 150, qPrintable(QString::number(shortName.last())));
    // A name too long for the row gives way: the dot still shows inside it.
    const QList<int> longName = dotColumns(QString(60, u'W'));
    QVERIFY(!longName.isEmpty());
    // With the row 300 wide, the last accent column must lie below 292, which keeps the dot clear
    // of the right edge.
    QVERIFY(longName.last() < item.width() - 8);
}
