/*
 * Checks the cards a message row can carry (bot embeds, slash commands, user cards and invites)
 * and the viewer that shows an image at full size. Pure rules are checked from data tables, while
 * painted results are read back from a live list through its row description, click targets and
 * layout. Images, look-ups and downloads answer on the event loop, so tests check the waiting
 * state at once and then poll for the result. Fixtures are local to each test, so no state passes
 * from one to the next.
 */
#include "tst_cards.h"

#include "core/errors.h"
#include "list_fixture.h"
#include "support/fake_platform.h"
#include "support/window_input.h"
#include "ui/kit/snack_bar_host.h"
#include "ui/kit/spinner.h"
#include "ui/messages/conversation_view.h"
#include "ui/messages/embed_card.h"
#include "ui/messages/image_viewer.h"
#include "ui/messages/invite_card.h"
#include "ui/messages/markup_label.h"
#include "ui/messages/message_delegate.h"
#include "ui/messages/pinned_messages_panel.h"

#include <QAbstractButton>
#include <QCoroFuture>
#include <QCoroTimer>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPromise>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace quenli;
using namespace Qt::StringLiterals;
using namespace quenli::testing;
using ui::messages::EmbedFieldRow;
using ui::messages::HitTarget;
using ui::messages::ImageViewer;
using ui::messages::InviteCardModel;
using ui::messages::InviteCardState;
using ui::messages::RowMessage;

Q_DECLARE_METATYPE(std::optional<QColor>)
Q_DECLARE_METATYPE(quenli::ui::messages::InviteCardState)

namespace {

// Names come from the list's size before the append, so "iibi" gives n0 to n3, of which only n2 is
// not inline. Any character other than "i" counts as a block field.
QList<utils::EmbedField> fieldsOf(const QString &pattern)
{
    // "i" an inline field, "b" one on its own line.
    QList<utils::EmbedField> fields;
    for (const QChar c : pattern)
        fields.append({ QStringLiteral("n%1").arg(fields.size()), QStringLiteral("v"), c == u'i' });
    return fields;
}

// Describes the row afresh on each call, so it can be polled inside QTRY_COMPARE. A missing key or
// an empty list gives an empty map, which reads as empty values instead of failing on an index.
QVariantMap firstOf(ListFixture &f, const QString &key)
{
    return f.view->describeRow(0).value(key).toList().value(0).toMap();
}

// The row always has the id m1 and the author u1. Tests that remove the row, or ask for state by
// message id, rely on that id.
RowMessage messageWith(const QString &text)
{
    return ListFixture::message(1, QStringLiteral("u1"), 0, text);
}

/// A viewer on a page of its own, over images served from memory.
struct ViewerFixture {
    ViewerFixture()
        : list({ 900, 700 })
        , snacks(&list.window, list.theme)
    {
        // None of the services set below refers to the snack bar. It belongs to the window and
        // carries the root name of its class.
        snacks.setObjectName(ui::kit::SnackBarHost::kRootName);
        services.images = list.images.get();
        services.zone = &list.zone;
        // With no fade, opening and closing need no waiting. The services are handed over in
        // `open`, so a test that wants another fade or save dialog must set it before that call.
        services.fade = std::chrono::milliseconds(0);
        services.download = [this](QUrl url) -> QCoro::Task<QByteArray> {
            downloads.append(url.toString());
            co_await QCoro::sleepFor(std::chrono::milliseconds(0));
            // Read after the suspension, so the failure reaches the viewer as an exception from a
            // download already under way, not from the call that started it.
            if (downloadFails)
                throw core::PlainError(QStringLiteral("Download failed"));
            co_return QByteArrayLiteral("picture bytes");
        };
        services.chooseSavePath = [this](ui::messages::DownloadTarget target) -> QCoro::Task<QString> {
            targets.append(target);
            co_await QCoro::sleepFor(std::chrono::milliseconds(0));
            const QString path = savePath;
            co_return path;
        };
    }

    // A default-constructed future has no result to wait for, so it is replaced by one already
    // finished with an empty string. A started future without a result is neither cancelled nor
    // invalid and passes through unchanged, which lets a test deliver the full-size address later.
    ImageViewer *open(QFuture<QString> fullSize = QFuture<QString>())
    {
        if (fullSize.isCanceled() || !fullSize.isValid()) {
            QPromise<QString> none;
            none.start();
            none.addResult(QString());
            none.finish();
            fullSize = none.future();
        }
        ImageViewer *viewer
            = ImageViewer::show(&list.window, u"http://127.0.0.1:9/shown.png"_s, u"photo.JPG"_s, fullSize, services);
        return viewer;
    }

    QAbstractButton *button(ImageViewer *viewer, const QString &name) const
    {
        return viewer->findChild<QAbstractButton *>(u"imageViewer."_s + name);
    }

    // Must stay ahead of `snacks` and `input`, which are built on its window. Reverse destruction
    // then also removes the snack bar while that window still exists.
    ListFixture list;
    ui::kit::SnackBarHost snacks;
    WindowInput input { &list.window };
    ui::messages::ImageViewerServices services;
    QStringList downloads;
    QList<ui::messages::DownloadTarget> targets;
    QString savePath;
    bool downloadFails = false;
};

} // namespace

// The text is read as one hexadecimal number whose low 24 bits are the colour, not as CSS
// shorthand. "abc" is therefore 0x000ABC, giving red 0, green 0x0A and blue 0xBC, and "80ff0000"
// loses its top byte and stays red.
void TestCards::embedColours_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<std::optional<QColor>>("colour");
    const std::optional<QColor> red = QColor(255, 0, 0);
    QTest::newRow("hash and six digits") << u"#FF0000"_s << red;
    QTest::newRow("lower case, no hash") << u"ff0000"_s << red;
    QTest::newRow("alpha digits ignored") << u"80ff0000"_s << red;
    QTest::newRow("three digits are a number") << u"abc"_s << std::optional(QColor(0, 0x0A, 0xBC));
    QTest::newRow("a sign is accepted") << u"+00ff00"_s << std::optional(QColor(0, 255, 0));
    // As 32 bits, -1 is 0xFFFFFFFF, and its low 24 bits are white.
    QTest::newRow("negative in two's complement") << u"-1"_s << std::optional(QColor(255, 255, 255));
    QTest::newRow("empty") << QString() << std::optional<QColor>();
    QTest::newRow("not hexadecimal") << u"zz"_s << std::optional<QColor>();
    QTest::newRow("0x prefix") << u"0xff"_s << std::optional<QColor>();
    // By the number rule "ff" would be a plain blue, so it is the surrounding blanks here, and the
    // line break in the next row, that make the text invalid.
    QTest::newRow("blank around") << u" ff "_s << std::optional<QColor>();
    QTest::newRow("trailing line break") << u"ff\n"_s << std::optional<QColor>();
    QTest::newRow("only a hash") << u"#"_s << std::optional<QColor>();
}

void TestCards::embedColours()
{
    QFETCH(QString, text);
    QFETCH(std::optional<QColor>, colour);
    // A null string stands for a colour that was not given at all. The "empty" row takes this
    // path, while "#" reaches the parser as text.
    QCOMPARE(ui::messages::parseEmbedColor(text.isNull() ? std::optional<QString>() : std::optional(text)), colour);
}

// Neighbouring inline fields share a row of at most three, and a block field ends the row before
// it. In "iibi", fields 0 and 1 share a row, 2 stands alone, and 3 starts a new row instead of
// joining the first two. The flag tells whether the row holds inline fields.
void TestCards::embedFieldRows_data()
{
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<QList<EmbedFieldRow>>("rows");
    QTest::newRow("five inline: 3 and 2")
        << u"iiiii"_s << QList<EmbedFieldRow> { { { 0, 1, 2 }, true }, { { 3, 4 }, true } };
    QTest::newRow("inline, inline, block, inline")
        << u"iibi"_s << QList<EmbedFieldRow> { { { 0, 1 }, true }, { { 2 }, false }, { { 3 }, true } };
    QTest::newRow("blocks alone") << u"bb"_s << QList<EmbedFieldRow> { { { 0 }, false }, { { 1 }, false } };
    // A count that divides evenly must not leave an empty third row behind.
    QTest::newRow("six inline: two full rows")
        << u"iiiiii"_s << QList<EmbedFieldRow> { { { 0, 1, 2 }, true }, { { 3, 4, 5 }, true } };
    QTest::newRow("none") << QString() << QList<EmbedFieldRow> {};
}

void TestCards::embedFieldRows()
{
    QFETCH(QString, pattern);
    QFETCH(QList<EmbedFieldRow>, rows);
    QCOMPARE(ui::messages::layoutEmbedFields(fieldsOf(pattern)), rows);
}

// The dash is a piece of its own with two spaces on each side, and it appears only together with
// arguments. A block without a command falls back to "/command" and still shows its arguments.
void TestCards::slashCardTexts_data()
{
    QTest::addColumn<QString>("block");
    QTest::addColumn<QStringList>("pieces");
    QTest::newRow("with arguments") << uR"({"command":"deploy","args":"prod"})"_s
                                    << QStringList { u"used "_s, u"/deploy"_s, u"  \u2014  "_s, u"prod"_s };
    QTest::newRow("empty arguments: no dash")
        << uR"({"command":"deploy","args":""})"_s << QStringList { u"used "_s, u"/deploy"_s };
    QTest::newRow("no command") << uR"({"args":"x"})"_s
                                << QStringList { u"used "_s, u"/command"_s, u"  \u2014  "_s, u"x"_s };
}

void TestCards::slashCardTexts()
{
    QFETCH(QString, block);
    QFETCH(QStringList, pieces);
    // What the row paints, piece by piece.
    ListFixture f;
    // The block goes in as message text between its fence lines, so recognising the fence, reading
    // the JSON and laying out the card all have to work before the pieces can match.
    f.model->resetRows({ messageWith(u":::slash\n"_s + block + u"\n:::"_s) });
    const QVariantMap card = firstOf(f, u"embeds"_s);
    QCOMPARE(card.value(u"type"_s).toString(), u"slash"_s);
    QCOMPARE(card.value(u"pieces"_s).toStringList(), pieces);
    QVERIFY(card.value(u"size"_s).toSize().width() <= ui::messages::kEmbedCardMaxWidth);
}

void TestCards::botEmbedIsPaintedInTheRow()
{
    ListFixture f;
    // Set before the row is added, as this is what the fetch will return. The two-to-one shape is
    // used further down to tell fitting from cropping.
    f.imageBytes = pngOf({ 1200, 600 });
    const QString block = uR"(:::embed
{"title":"Build 42","description":"All **green**, see https://ci.example/42","color":"#00ff00",
 "fields":[{"name":"a","value":"1","inline":true},{"name":"b","value":"2","inline":true},
           {"name":"c","value":"3","inline":true},{"name":"d","value":"4","inline":true},
           {"name":"e","value":"5","inline":true}],
 "image":"http://127.0.0.1:9/chart.png","footer":"ci"}
:::)"_s;
    f.model->resetRows({ messageWith(u"Before\n"_s + block + u"\nAfter"_s) });
    QVariantMap card = firstOf(f, u"embeds"_s);
    QCOMPARE(card.value(u"title"_s).toString(), u"Build 42"_s);
    QCOMPARE(card.value(u"description"_s).toString(), u"All green, see https://ci.example/42"_s);
    // The description's link is one to click, as in the text.
    const QVariantList anchors = f.view->describeRow(0).value(u"anchors"_s).toList();
    QCOMPARE(anchors.size(), 1);
    QCOMPARE(anchors.first().toMap().value(u"payload"_s).toString(), u"https://ci.example/42"_s);
    QCOMPARE(card.value(u"color"_s).toString(), u"#00ff00"_s);
    QCOMPARE(
        card.value(u"fields"_s).toStringList(), (QStringList { u"a=1"_s, u"b=2"_s, u"c=3"_s, u"d=4"_s, u"e=5"_s }));
    QCOMPARE(card.value(u"footer"_s).toString(), u"ci"_s);
    // This can be checked without a race, because the fetch gives up control at least once before
    // it returns the bytes.
    QCOMPARE(card.value(u"image"_s).toString(), u"loading"_s);
    QCOMPARE(f.view->describeRow(0).value(u"texts"_s).toStringList(), (QStringList { u"Before"_s, u"After"_s }));

    // The picture arrives through the image cache and is fitted, never cropped.
    QTRY_COMPARE(firstOf(f, u"embeds"_s).value(u"image"_s).toString(), u"image"_s);
    QCOMPARE(f.fetches, 1);
    const auto layout = f.view->messageDelegate()->layoutFor(f.model->index(0));
    const ui::messages::EmbedCardLayout &placed = layout->embeds.first();
    QVERIFY(placed.rect.width() <= ui::messages::kEmbedCardMaxWidth);
    QVERIFY(placed.image->height() <= 300);
    // 1200 by 600 is two to one, so the placed image must keep that ratio under both the width and
    // the height limit. Rounding absorbs fractions of a pixel.
    QCOMPARE(qRound(placed.image->width() / placed.image->height()), 2);
    // The row of two inline fields shares the whole width the three share.
    const double rowOfThree = placed.fields.at(2).name.rect.right() - placed.fields.at(0).name.rect.left();
    const double rowOfTwo = placed.fields.at(4).name.rect.right() - placed.fields.at(3).name.rect.left();
    QCOMPARE(qRound(rowOfTwo), qRound(rowOfThree));
    // Gaps aside, a width of 300 would give three cells of 100 in the first row but two of 150 in
    // the second, so field 3 has to be wider than field 0.
    QVERIFY(placed.fields.at(3).name.rect.width() > placed.fields.at(0).name.rect.width());
    // The height the view reserves and the height of the painted layout must agree, or the row
    // would overlap the next one or leave a gap below itself.
    QCOMPARE(f.view->visualRect(f.model->index(0)).height(), f.view->describeRow(0).value(u"height"_s).toInt());
}

void TestCards::embedPicturesLoadOnlyOverHttp_data()
{
    QTest::addColumn<QString>("address");
    QTest::newRow("a local file") << u"file:///etc/passwd"_s;
    QTest::newRow("data") << u"data:image/png;base64,AAAA"_s;
    QTest::newRow("ftp") << u"ftp://127.0.0.1/x.png"_s;
    QTest::newRow("no scheme") << u"chart.png"_s;
}

void TestCards::embedPicturesLoadOnlyOverHttp()
{
    QFETCH(QString, address);
    ListFixture f;
    f.model->resetRows({ messageWith(u":::embed\n{\"title\":\"T\",\"image\":\""_s + address + u"\"}\n:::"_s) });
    QCOMPARE(firstOf(f, u"embeds"_s).value(u"image"_s).toString(), u"none"_s);
    // Gives a request that was merely queued the chance to start. Without this turn, a count of
    // zero would prove little. The Absent status then shows that the cache holds no entry for the
    // address either.
    QTest::qWait(0);
    QCOMPARE(f.fetches, 0);
    QCOMPARE(f.images->status(QUrl(address)), ui::kit::NetworkImageCache::Status::Absent);
}

void TestCards::userCardHasNoSpaceUnderALoneTitle()
{
    ListFixture f;
    f.model->resetRows({ messageWith(u":::card\ntitle: Ann\ncolor: nothex\n:::"_s) });
    const auto layout = f.view->messageDelegate()->layoutFor(f.model->index(0));
    const ui::messages::EmbedCardLayout &card = layout->embeds.first();
    QVERIFY(card.title);
    // "nothex" cannot be read as a hexadecimal number, so the card takes the theme's accent
    // colour.
    QCOMPARE(card.color, f.theme.current().extension.accent);
    // Padding above and below the title, nothing more.
    QCOMPARE(card.rect.bottom() - card.title->rect.bottom(), card.title->rect.top() - card.rect.top());
}

// The state's values are, in order, looking up, joining, joined, the invite found and an error
// text. The first one starts out true, which is why a default state shows as loading. The `shown`
// column joins initial, name, member count, error text and button with bars, so two bars in a row
// mean there is no error text.
void TestCards::inviteCardModels_data()
{
    QTest::addColumn<InviteCardState>("state");
    QTest::addColumn<bool>("member");
    QTest::addColumn<QString>("shown");
    const ui::messages::InviteCardData one { u"s1"_s, u"lounge"_s, 1 };
    const ui::messages::InviteCardData none { u"s1"_s, QString(), 0 };
    QTest::newRow("loading") << InviteCardState {} << false << u"loading"_s;
    QTest::newRow("not found") << InviteCardState { false, false, false, {}, {} } << false
                               << u"missing|Invite not found or expired"_s;
    // An error without invite data takes the place of the "not found" text. In the last row the
    // same kind of error comes with data, so the card stays, shows the error and still offers
    // Join.
    QTest::newRow("look-up failed") << InviteCardState { false, false, false, {}, u"boom"_s } << false
                                    << u"missing|boom"_s;
    QTest::newRow("one member") << InviteCardState { false, false, false, one, {} } << false
                                << u"L|lounge|1 member||Join"_s;
    QTest::newRow("no name, none") << InviteCardState { false, false, false, none, {} } << false
                                   << u"?||0 members||Join"_s;
    QTest::newRow("joining") << InviteCardState { false, true, false, one, {} } << false
                             << u"L|lounge|1 member||Joining"_s;
    // Two sources lead to "Joined": the membership passed in, as here, or the state's own joined
    // flag, as in the next row. Either one is enough.
    QTest::newRow("already a member") << InviteCardState { false, false, false, one, {} } << true
                                      << u"L|lounge|1 member||Joined"_s;
    QTest::newRow("joined") << InviteCardState { false, false, true, one, {} } << false
                            << u"L|lounge|1 member||Joined"_s;
    QTest::newRow("join failed") << InviteCardState { false, false, false, one, u"This invite has expired."_s } << false
                                 << u"L|lounge|1 member|This invite has expired.|Join"_s;
}

void TestCards::inviteCardModels()
{
    QFETCH(InviteCardState, state);
    QFETCH(bool, member);
    QFETCH(QString, shown);
    const InviteCardModel card = ui::messages::inviteCardFor(u"AbCd1234"_s, state, member);
    QString text;
    // Folding the card into one string limits the comparison to what counts in each state: nothing
    // more while loading, only the text when missing, and all the parts of a found invite.
    switch (card.state) {
    case InviteCardModel::State::Loading:
        text = u"loading"_s;
        break;
    case InviteCardModel::State::Missing:
        text = u"missing|"_s + card.text;
        break;
    case InviteCardModel::State::Invite: {
        const QString button = card.button == InviteCardModel::Button::Join ? u"Join"_s
            : card.button == InviteCardModel::Button::Joining               ? u"Joining"_s
                                                                            : u"Joined"_s;
        text = QStringList { card.initial, card.serverName, card.members, card.text, button }.join(u'|');
        break;
    }
    }
    QCOMPARE(text, shown);
}

void TestCards::inviteCardsLookUpOncePerMessageAndCode()
{
    ListFixture f;
    f.invitesByCode.insert(u"AAAA1111"_s, { u"s1"_s, u"Lounge"_s, 3 });
    f.invitesByCode.insert(u"BBBB2222"_s, { u"s2"_s, u"Den"_s, 1 });
    RowMessage row = messageWith(u"come invite:AAAA1111"_s);
    f.model->resetRows({ row });
    QCOMPARE(firstOf(f, u"invites"_s).value(u"state"_s).toString(), u"loading"_s);
    QTRY_COMPARE(firstOf(f, u"invites"_s).value(u"name"_s).toString(), u"Lounge"_s);
    QCOMPARE(firstOf(f, u"invites"_s).value(u"members"_s).toString(), u"3 members"_s);
    // The invite code is taken out of the painted text together with the space before it, leaving
    // only the words around it.
    QCOMPARE(f.view->describeRow(0).value(u"texts"_s).toStringList(), QStringList { u"come"_s });
    // Painting again asks nothing more.
    f.view->viewport()->repaint();
    QCOMPARE(f.lookUps, QStringList { u"AAAA1111"_s });

    // An edit to another code looks the new one up.
    row.content = u"no, invite:BBBB2222"_s;
    // The row keeps its id m1, so only the code has changed. Look-ups are kept by message and code
    // together, which is why this edit starts a second one.
    f.model->replaceRow(row);
    QTRY_COMPARE(firstOf(f, u"invites"_s).value(u"name"_s).toString(), u"Den"_s);
    QCOMPARE(f.lookUps, (QStringList { u"AAAA1111"_s, u"BBBB2222"_s }));
    QCOMPARE(firstOf(f, u"invites"_s).value(u"button"_s).toString(), u"Join"_s);

    // The user's servers decide "Joined", and follow while shown.
    f.invites->setMemberServers({ u"s2"_s });
    QTRY_COMPARE(firstOf(f, u"invites"_s).value(u"button"_s).toString(), u"Joined"_s);
    // A card that says "Joined" has no join area to click, so no target point is found for it.
    QVERIFY(!f.view->targetPoint(0, int(HitTarget::Kind::InviteJoin), u"BBBB2222"_s));
    f.invites->setMemberServers({});
    QTRY_COMPARE(firstOf(f, u"invites"_s).value(u"button"_s).toString(), u"Join"_s);

    // A code nobody knows.
    f.model->resetRows({ messageWith(u"invite:CCCC3333"_s) });
    // The fixture answers nothing for a code outside its table, and the card turns that into the
    // text checked here.
    QTRY_COMPARE(firstOf(f, u"invites"_s).value(u"text"_s).toString(), u"Invite not found or expired"_s);
}

void TestCards::lateInviteResultsAreDropped()
{
    ListFixture f;
    f.invitesByCode.insert(u"AAAA1111"_s, { u"s1"_s, u"Lounge"_s, 3 });
    f.model->resetRows({ messageWith(u"invite:AAAA1111"_s) });
    QCOMPARE(firstOf(f, u"invites"_s).value(u"state"_s).toString(), u"loading"_s);
    // The message goes before its look-up answers: nothing is kept for it.
    f.model->removeRow(u"m1"_s);
    // Two turns let the look-up's timer fire and its result travel on to the store. Checked any
    // sooner, the state could be absent just because no answer had come yet.
    QTest::qWait(0);
    QTest::qWait(0);
    QVERIFY(!f.invites->state(u"m1"_s, u"AAAA1111"_s));
}

void TestCards::attachmentClickOpensTheViewer()
{
    ListFixture f;
    WindowInput input(&f.window);
    RowMessage photo = messageWith(u"look"_s);
    photo.attachments = { { u"avatars/u1/p.png"_s, u"image"_s, u"p.png"_s, std::nullopt } };
    f.imagesHeld = true;
    f.model->resetRows({ photo });
    // Before the image shows, a click opens nothing.
    auto at = f.view->targetPoint(0, int(HitTarget::Kind::Attachment), u"0"_s);
    // The target exists while the image is still loading, so the click below really lands on the
    // attachment and is ignored there, instead of missing it.
    QVERIFY(at);
    input.click(WindowInput::at(f.view->viewport(), *at));
    QVERIFY(firstOf(f, u"attachments"_s).value(u"state"_s).toString() != u"image"_s);
    QVERIFY(f.openedImages.isEmpty());
    f.imagesHeld = false;
    QTRY_COMPARE(firstOf(f, u"attachments"_s).value(u"state"_s).toString(), u"image"_s);
    // Asked for again because the layout may have changed once the image arrived. The "0" is the
    // attachment's index within the message.
    at = f.view->targetPoint(0, int(HitTarget::Kind::Attachment), u"0"_s);
    input.click(WindowInput::at(f.view->viewport(), *at));
    QCOMPARE(f.openedImages, QStringList { u"m1:0"_s });
}

void TestCards::viewerZoomSteps()
{
    ViewerFixture f;
    ImageViewer *viewer = f.open();
    QAbstractButton *zoom = f.button(viewer, u"zoomIn"_s);
    QAbstractButton *reset = f.button(viewer, u"reset"_s);
    // `isVisibleTo` looks only at the widgets between the button and the viewer, so the answer
    // does not depend on whether the window itself is on screen.
    QVERIFY(!reset->isVisibleTo(viewer));
    QList<double> scales;
    for (int press = 0; press < 5; ++press) {
        f.input.click(zoom);
        scales.append(ui::messages::largestScale(viewer->viewTransform()));
        QVERIFY(reset->isVisibleTo(viewer));
    }
    // Each press multiplies the scale by 1.5 up to a limit of 5. The fourth would reach 3.375 ×
    // 1.5 = 5.0625 and is cut to 5, and the fifth shows that the limit holds.
    const QList<double> expected { 1.5, 2.25, 3.375, 5.0, 5.0 };
    for (qsizetype i = 0; i < expected.size(); ++i)
        QVERIFY2(qFuzzyCompare(scales.at(i), expected.at(i)), qPrintable(QString::number(scales.at(i))));
    // Zooming keeps the middle of the image area where it was.
    const QPointF middle = QRectF(viewer->imageArea()).center() - QPointF(viewer->imageArea().topLeft());
    QCOMPARE(viewer->viewTransform().map(middle), middle);
    f.input.click(reset);
    QVERIFY(viewer->viewTransform().isIdentity());
    QVERIFY(!reset->isVisibleTo(viewer));

    // A gesture's zoom shows the reset button only past 1.05.
    viewer->setViewTransform(QTransform::fromScale(1.04, 1.04));
    QVERIFY(!reset->isVisibleTo(viewer));
    viewer->setViewTransform(QTransform::fromScale(1.06, 1.06));
    QVERIFY(reset->isVisibleTo(viewer));
}

// The name is split at its last dot and the extension is put in lower case, so "archive.tar.gz"
// becomes "archive.tar" and "gz". A name without a dot gets png. Extensions without a type of
// their own, such as webp here, fall back to the generic binary type.
void TestCards::downloadTargets_data()
{
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("extension");
    QTest::addColumn<QString>("type");
    QTest::newRow("upper-case jpg") << u"photo.JPG"_s << u"photo"_s << u"jpg"_s << u"image/jpeg"_s;
    QTest::newRow("two dots") << u"archive.tar.gz"_s << u"archive.tar"_s << u"gz"_s << u"application/octet-stream"_s;
    QTest::newRow("no dot") << u"image"_s << u"image"_s << u"png"_s << u"image/png"_s;
    QTest::newRow("jpeg") << u"a.jpeg"_s << u"a"_s << u"jpeg"_s << u"image/jpeg"_s;
    QTest::newRow("gif") << u"cat.gif"_s << u"cat"_s << u"gif"_s << u"image/gif"_s;
    QTest::newRow("webp is generic") << u"x.webp"_s << u"x"_s << u"webp"_s << u"application/octet-stream"_s;
}

void TestCards::downloadTargets()
{
    QFETCH(QString, fileName);
    QFETCH(QString, name);
    QFETCH(QString, extension);
    QFETCH(QString, type);
    QCOMPARE(ui::messages::downloadTargetFor(fileName), (ui::messages::DownloadTarget { name, extension, type }));
}

void TestCards::viewerDownloadsOnceAndSaves()
{
    ViewerFixture f;
    f.savePath = f.list.dir.filePath(u"saved.jpg"_s);
    ImageViewer *viewer = f.open();
    QAbstractButton *download = f.button(viewer, u"download"_s);
    f.input.click(download);
    // While it runs the ring stands in its place; a second press starts nothing.
    QVERIFY(viewer->isDownloading());
    QVERIFY(!download->isVisibleTo(viewer));
    // Called directly because the button is hidden now and cannot be clicked. The exact list of
    // downloads below would show a second entry if this call had started one.
    viewer->download();
    QTRY_VERIFY(!viewer->isDownloading());
    QCOMPARE(f.downloads, QStringList { u"http://127.0.0.1:9/shown.png"_s });
    QCOMPARE(f.targets, (QList<ui::messages::DownloadTarget> { { u"photo"_s, u"jpg"_s, u"image/jpeg"_s } }));
    QFile saved(f.savePath);
    QVERIFY(saved.open(QIODevice::ReadOnly));
    QCOMPARE(saved.readAll(), QByteArrayLiteral("picture bytes"));
    QVERIFY(download->isVisibleTo(viewer));

    // A refused download: the snack bar, the button back, the viewer open.
    f.downloadFails = true;
    f.input.click(download);
    // The text thrown by the download service reaches the snack bar unchanged.
    QTRY_COMPARE(f.snacks.currentText(), u"Download failed"_s);
    QVERIFY(!viewer->isDownloading());
    QVERIFY(!viewer->isClosing());
}

void TestCards::downloadAsksTheSaveDialog()
{
    // The platform's save dialog gets the name, its type first, and the file goes through a rename.
    FakeFileDialogs dialogs;
    QTemporaryDir dir;
    dialogs.nextSave = dir.filePath(u"kept.jpg"_s);
    ViewerFixture f;
    f.services.chooseSavePath = [&dialogs](ui::messages::DownloadTarget target) -> QCoro::Task<QString> {
        // QPromise can only be moved, so a shared pointer lets the dialog's callback be copied and
        // keeps the promise alive until a path is chosen. The future is taken before the dialog
        // opens, so an answer given at once is not lost.
        auto promise = std::make_shared<QPromise<QString>>();
        promise->start();
        auto chosen = promise->future();
        dialogs.saveFile(u"Save image"_s, target.suggestedName + u'.' + target.extension,
            ui::messages::saveFiltersFor(target), [promise](QString path) {
                promise->addResult(path);
                promise->finish();
            });
        co_return co_await chosen;
    };
    ImageViewer *viewer = f.open();
    f.input.click(f.button(viewer, u"download"_s));
    QTRY_VERIFY(!viewer->isDownloading());
    QCOMPARE(dialogs.saved.size(), 1);
    QCOMPARE(dialogs.saved.first().suggestedName, u"photo.jpg"_s);
    QCOMPARE(dialogs.saved.first().nameFilters, (QStringList { u"JPEG image (*.jpg)"_s, u"All files (*)"_s }));
    QVERIFY(QFile::exists(dialogs.nextSave));
    // Nothing but the file is left in the folder.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList { u"kept.jpg"_s });
}

void TestCards::viewerClosesByItsRules()
{
    ViewerFixture f;
    // A fade that only ends when the test moves it to its end.
    f.services.fade = std::chrono::hours(1);
    auto *field = new QLineEdit(&f.list.window);
    field->show();
    field->setFocus();
    ImageViewer *viewer = f.open();
    // Escape reaches the viewer: it has the keyboard.
    QTRY_VERIFY(viewer->hasFocus());
    QSignalSpy removed(viewer, &ImageViewer::removed);
    auto *fade = viewer->findChild<QVariantAnimation *>(u"imageViewer.fade"_s);
    // Jumping to the end of the duration finishes whichever fade is running. It serves first for
    // the fade-in and later for the fade-out.
    const auto toEnd = [fade] { fade->setCurrentTime(fade->duration()); };
    toEnd();
    QCOMPARE(viewer->opacity(), 1.0);
    // A click in the image area and one on a toolbar button close nothing.
    f.input.click(WindowInput::at(viewer, viewer->imageArea().center()));
    f.input.click(f.button(viewer, u"zoomIn"_s));
    QVERIFY(!viewer->isClosing());
    // The file name lies on the backdrop: a click on it closes.
    QWidget *name = viewer->findChild<QWidget *>(u"imageViewer.fileName"_s);
    f.input.click(name);
    QVERIFY(viewer->isClosing());
    // Escape twice during the fade-out: removed once.
    f.input.key(Qt::Key_Escape);
    f.input.key(Qt::Key_Escape);
    // The fade-out has not moved on yet, so neither Escape may cut it short or report the removal
    // early.
    QVERIFY(removed.isEmpty());
    toEnd();
    QCOMPARE(removed.size(), 1);
    // This turn lets a second signal arrive, if there were one, and lets the viewer be deleted.
    // `viewer` and `fade` must not be used after it.
    QTest::qWait(0);
    QCOMPARE(removed.size(), 1);
    QVERIFY(!f.list.window.findChild<ImageViewer *>());
    // The keyboard goes back where it was.
    QVERIFY(field->hasFocus());
}

void TestCards::viewerSwapsInTheFullSizeImage()
{
    ViewerFixture f;
    QPromise<QString> full;
    full.start();
    ImageViewer *viewer = f.open(full.future());
    QCOMPARE(viewer->displayUrl(), u"http://127.0.0.1:9/shown.png"_s);
    full.addResult(u"http://127.0.0.1:9/full.png"_s);
    full.finish();
    QTRY_COMPARE(viewer->displayUrl(), u"http://127.0.0.1:9/full.png"_s);
    // Checked without waiting: by the time the address changes, the full-size image must already
    // be in the cache.
    QCOMPARE(f.list.images->status(QUrl(u"http://127.0.0.1:9/full.png"_s)), ui::kit::NetworkImageCache::Status::Ready);
}

void TestCards::lateFullSizeAfterCloseTouchesNothing()
{
    ViewerFixture f;
    QPromise<QString> full;
    full.start();
    QPointer<ImageViewer> viewer = f.open(full.future());
    viewer->startClose();
    // QPointer turns null when the viewer is destroyed, so the late result below is certain to
    // arrive after the viewer has gone. The fixture's zero fade keeps this wait short.
    QTRY_VERIFY(!viewer);
    const int fetches = f.list.fetches;
    full.addResult(u"http://127.0.0.1:9/late.png"_s);
    full.finish();
    // Leaves time for a continuation still attached to the future to run and start a fetch, which
    // the unchanged count and the Absent status then rule out.
    QTest::qWait(0);
    QTest::qWait(0);
    QCOMPARE(f.list.fetches, fetches);
    QCOMPARE(f.list.images->status(QUrl(u"http://127.0.0.1:9/late.png"_s)), ui::kit::NetworkImageCache::Status::Absent);
}

void TestCards::conversationLooks()
{
    ListFixture f({ 700, 500 });
    WindowInput input(&f.window);

    // A mention in a pinned message opens the profile, as in the rows.
    QStringList profiles;
    ui::messages::PinnedPanelActions actions;
    actions.showProfile = [&profiles](QWidget *, const QString &userId) { profiles.append(userId); };
    auto *panel = new ui::messages::PinnedMessagesPanel(f.theme, actions, &f.window);
    panel->setGeometry(0, 0, 500, 300);
    panel->show();
    panel->raise();
    ui::messages::PinnedPanelInputs pinned;
    const models::User bob = ListFixture::user(u"ub"_s, u"Bob"_s);
    // The table is keyed by user name, and the fixture's `user` puts "Bob" in lower case, so
    // "@bob" in the pinned text finds this user.
    pinned.usersByUsername.insert(bob.username, bob);
    pinned.pinned = { { u"p1"_s, u"ub"_s, u"@bob look"_s, core::UtcTime::parseIso(u"2026-03-01T10:00:00Z"_s) } };
    panel->setModel(ui::messages::pinnedPanelFor(pinned));
    auto *text = panel->findChild<ui::messages::MarkupLabel *>();
    QTRY_VERIFY(text && text->isVisible());
    // Eight pixels from the left edge is within the mention, which opens the text.
    input.click(WindowInput::at(text, QPoint(8, text->height() / 2)));
    QCOMPARE(profiles, QStringList { u"ub"_s });
    // The panel lies over the top of the list and would take the pointer in the next step, so it
    // has to go first.
    delete panel;

    // A reaction chip shows the pointing hand.
    RowMessage reacted = ListFixture::message(1, u"u1"_s, 0, u"nice"_s);
    f.model->resetRows({ reacted });
    models::MessageReaction thumbs;
    thumbs.id = u"r1"_s;
    thumbs.messageId = u"m1"_s;
    thumbs.userId = u"u2"_s;
    thumbs.emoji = u"👍"_s;
    f.model->setReactions({ { u"m1"_s, { thumbs } } });
    std::optional<QPoint> chip;
    // The assignment is repeated on every try, so `chip` ends up with the point from the attempt
    // that succeeded. Chips are found by their emoji.
    QTRY_VERIFY((chip = f.view->targetPoint(0, int(ui::messages::HitTarget::Kind::Chip), u"👍"_s)).has_value());
    input.moveTo(WindowInput::at(f.view->viewport(), *chip));
    QCOMPARE(f.view->viewport()->cursor().shape(), Qt::PointingHandCursor);

    // Loading is the centred ring; an empty direct conversation shows the chat bubble.
    ui::messages::ConversationView conversation(f.theme, new ui::messages::MessageListModel({}), {});
    conversation.setScreen(ui::messages::dmScreenFor({ true, false, true, 0, std::nullopt }));
    QVERIFY(conversation.findChild<ui::kit::Spinner *>(u"messages.loading"_s));
    QCOMPARE(ui::messages::dmScreenFor({ true, true, false, 0, u"Bob"_s }).mark,
        ui::messages::ConversationScreenModel::Mark::ChatBubble);
    // Apart from the name, the inputs equal those of the direct conversation above, so the
    // different mark comes from the function that was called.
    QCOMPARE(ui::messages::channelScreenFor({ true, true, false, 0, u"general"_s }).mark,
        ui::messages::ConversationScreenModel::Mark::Tag);
}
