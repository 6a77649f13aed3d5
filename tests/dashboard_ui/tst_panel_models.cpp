#include "tst_panel_models.h"

#include "ui/messages/pinned_messages_panel.h"
#include "ui/panels/member_list.h"

#include <QTest>

using namespace quenli;
using ui::kit::ListRow;

namespace {

QString q(const char *text)
{
    return QString::fromUtf8(text);
}

models::User user(const char *id, const char *name, bool bot = false)
{
    models::User u;
    u.id = q(id);
    u.username = q(name);
    u.status = models::UserStatus::Online;
    u.isBot = bot;
    return u;
}

} // namespace

void TestPanelModels::memberSections()
{
    const QList<models::User> members { user("z", "zed"), user("b", "Bea"), user("h", "helper", true),
        user("o", "olga") };
    const auto model = ui::panels::memberListFor(members, { q("z"), q("b"), q("h") });
    QStringList shown;
    for (const ListRow &row : model.rows)
        shown.append(row.text + (row.bot ? q(" [bot]") : QString()));
    QCOMPARE(shown,
        (QStringList {
            q("ONLINE \u2014 3"), q("Bea"), q("helper [bot]"), q("zed"), q("OFFLINE \u2014 1"), q("olga") }));
    QCOMPARE(model.rows.last().tone, ListRow::Tone::Muted);
    QVERIFY(model.rows.last().avatar && !model.rows.last().avatar->online);
    // No one offline: no empty section.
    QCOMPARE(ui::panels::memberListFor({ user("z", "zed") }, { q("z") }).rows.size(), 2);
}

void TestPanelModels::pinnedRows()
{
    ui::messages::PinnedPanelInputs inputs;
    inputs.loading = true;
    // The ring shows while loading, no text.
    QVERIFY(ui::messages::pinnedPanelFor(inputs).loading);
    QCOMPARE(ui::messages::pinnedPanelFor(inputs).status(), QString());
    inputs.loading = false;
    QCOMPARE(ui::messages::pinnedPanelFor(inputs).status(), q("No pinned messages"));
    inputs.pinned = { { q("m1"), q("b"), q("hello"), {} }, { q("m2"), q("gone"), std::nullopt, {} } };
    inputs.senders.insert(q("b"), user("b", "Bea"));
    inputs.signedIn = true;
    const auto model = ui::messages::pinnedPanelFor(inputs);
    QCOMPARE(model.status(), QString());
    QCOMPARE(model.rows.at(0).sender, q("Bea"));
    QCOMPARE(model.rows.at(0).content, q("hello"));
    QCOMPARE(model.rows.at(1).sender, q("Unknown"));
    QVERIFY(model.rows.at(1).canUnpin);
    inputs.signedIn = false;
    QVERIFY(!ui::messages::pinnedPanelFor(inputs).rows.at(0).canUnpin);
}
