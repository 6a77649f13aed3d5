#include "tst_message_list.h"

#include "list_fixture.h"
#include "support/window_input.h"
#include "ui/messages/conversation_adapters.h"
#include "ui/messages/message_delegate.h"
#include "ui/messages/steady_scroll_bar.h"

#include <QAbstractItemModelTester>
#include <QAccessible>
#include <QApplication>
#include <QBoxLayout>
#include <QLayout>
#include <QLineEdit>
#include <QPaintEvent>
#include <QPainter>
#include <QScreen>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

using namespace quenli;
using namespace Qt::StringLiterals;
using namespace quenli::testing;
using ui::messages::HitTarget;
using ui::messages::MessageListModel;
using ui::messages::RowMessage;

namespace {

QString idAt(const MessageListModel &model, int row)
{
    return model.index(row).data(MessageListModel::IdRole).toString();
}

models::MessageReaction reaction(const QString &messageId, const QString &userId, const QString &emoji)
{
    models::MessageReaction r;
    r.id = messageId + userId + emoji;
    r.messageId = messageId;
    r.messageTable = QStringLiteral("messages");
    r.userId = userId;
    r.emoji = emoji;
    return r;
}

QVariantMap described(ListFixture &f, const QString &id)
{
    return f.view->describeRow(f.model->rowOf(id));
}

/// What a widget painted since the last look.
class Painted : public QObject {
public:
    explicit Painted(QWidget *widget) { widget->installEventFilter(this); }

    QRegion take()
    {
        QCoreApplication::processEvents();
        return std::exchange(m_region, {});
    }
    /// Until a turn of the event loop paints nothing.
    void settle()
    {
        while (!take().isEmpty()) { }
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint)
            m_region += static_cast<QPaintEvent *>(event)->region();
        return QObject::eventFilter(watched, event);
    }

private:
    QRegion m_region;
};

/// A row as `delegate` paints it at the list's width, over the page as the list paints it.
QImage paintedRow(const ui::messages::MessageDelegate &delegate, ListFixture &f, const QString &id)
{
    const QModelIndex index = f.model->index(f.model->rowOf(id));
    QImage image(f.view->viewport()->width(), delegate.measuredHeight(index), QImage::Format_ARGB32_Premultiplied);
    image.fill(f.theme.current().pageBackground);
    QPainter painter(&image);
    QStyleOptionViewItem option;
    option.rect = image.rect();
    delegate.paint(&painter, option, index);
    return image;
}

} // namespace

void TestMessageList::rowsKeepTheirIdentityThroughEveryChange()
{
    ListFixture f;
    QAbstractItemModelTester tester(f.model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    QSignalSpy resets(f.model, &QAbstractItemModel::modelReset);
    f.model->resetRows(ListFixture::range(51, 100));
    QCOMPARE(f.model->rowCount(), 50);
    const QPersistentModelIndex kept = f.model->index(f.model->rowOf(QStringLiteral("m60")));

    // An older page: the loading row, then the page in front of it.
    f.model->setLoadingMore(true);
    QCOMPARE(f.model->index(0).data(MessageListModel::KindRole).toInt(), int(MessageListModel::Kind::LoadingMore));
    f.model->prependRows(ListFixture::range(1, 50));
    f.model->setLoadingMore(false);
    QCOMPARE(f.model->rowCount(), 100);
    QCOMPARE(idAt(*f.model, 0), QStringLiteral("m1"));

    // Real time: an insert, an update, a delete.
    f.model->appendRows({ ListFixture::message(101, QStringLiteral("u1"), 101 * 60) });
    // Every id still finds its row after a page in front and an insert behind.
    for (int row = 0; row < f.model->rowCount(); ++row)
        QCOMPARE(f.model->rowOf(idAt(*f.model, row)), row);
    RowMessage edited = ListFixture::message(70, QStringLiteral("u1"), 70 * 60, QStringLiteral("edited"));
    f.model->replaceRow(edited);
    QCOMPARE(
        f.model->index(f.model->rowOf(QStringLiteral("m70"))).data().toString(), QStringLiteral("Unknown: edited"));
    f.model->removeRow(QStringLiteral("m80"));
    QCOMPARE(f.model->rowOf(QStringLiteral("m80")), -1);

    // A snapshot that differs anywhere is found by id, not reset.
    QList<RowMessage> next = ListFixture::range(1, 101);
    next.removeIf(
        [](const RowMessage &row) { return row.id == QStringLiteral("m80") || row.id == QStringLiteral("m2"); });
    next.insert(10, ListFixture::message(1000, QStringLiteral("u2"), 9 * 60 + 30));
    f.model->syncRows(next);
    QCOMPARE(f.model->rowCount(), int(next.size()));
    for (int i = 0; i < next.size(); ++i)
        QCOMPARE(idAt(*f.model, i), next.at(i).id);

    QVERIFY(kept.isValid());
    QCOMPARE(kept.data(MessageListModel::IdRole).toString(), QStringLiteral("m60"));
    QCOMPARE(resets.size(), 1);

    // Another conversation is one reset.
    f.model->resetRows(ListFixture::range(500, 510));
    QCOMPARE(resets.size(), 2);
    QVERIFY(!kept.isValid());
}

void TestMessageList::onlyRowsShowingAChangedUserRedraw()
{
    ListFixture f;
    models::User ann = ListFixture::user(QStringLiteral("u1"), QStringLiteral("Ann"));
    const models::User bo = ListFixture::user(QStringLiteral("u2"), QStringLiteral("Bo"));
    f.setUsers({ ann, bo });
    f.model->resetRows(ListFixture::range(1, 12));
    QSignalSpy changed(f.model, &QAbstractItemModel::dataChanged);

    // Presence is not shown: a heartbeat redraws nothing.
    ann.status = models::UserStatus::Idle;
    ann.lastSeen = ann.lastSeen.addMicroseconds(60'000'000);
    f.setUsers({ ann, bo });
    QCOMPARE(changed.size(), 0);

    ann.displayName = QStringLiteral("Annie");
    f.setUsers({ ann, bo });
    QStringList redrawn;
    for (const auto &arguments : changed)
        redrawn.append(idAt(*f.model, arguments.at(0).toModelIndex().row()));
    QStringList annsRows;
    for (const RowMessage &row : ListFixture::range(1, 12)) {
        if (row.authorId == QStringLiteral("u1"))
            annsRows.append(row.id);
    }
    QCOMPARE(redrawn, annsRows);
    QCOMPARE(f.model->rowModel(0).authorName, QStringLiteral("Annie"));
}

void TestMessageList::rowsDescribeWhatTheyShow()
{
    ListFixture f;
    f.setUsers({ ListFixture::user(QStringLiteral("u1"), QStringLiteral("Ann")),
        ListFixture::user(QStringLiteral("bot"), QStringLiteral("Deployer"), true),
        ListFixture::user(QStringLiteral("u3"), QStringLiteral("Cy")) });
    f.model->setOwnId(QStringLiteral("u1"));
    RowMessage pinned = ListFixture::message(3, QStringLiteral("u1"), 240);
    pinned.pinned = true;
    RowMessage reply = ListFixture::message(6, QStringLiteral("u1"), 2000);
    reply.replyTo = QStringLiteral("m0");
    f.model->resetRows({ ListFixture::message(1, QStringLiteral("u1"), 0),
        ListFixture::message(2, QStringLiteral("u1"), 120), pinned, ListFixture::message(4, QStringLiteral("bot"), 300),
        ListFixture::message(5, QStringLiteral("ghost"), 400), reply });
    f.model->setReactions({ { QStringLiteral("m1"),
        { reaction(QStringLiteral("m1"), QStringLiteral("u1"), QStringLiteral("a")),
            reaction(QStringLiteral("m1"), QStringLiteral("u2"), QStringLiteral("b")),
            reaction(QStringLiteral("m1"), QStringLiteral("u3"), QStringLiteral("a")) } } });

    QVariantMap row = described(f, QStringLiteral("m1"));
    QCOMPARE(row.value(u"layout"_s).toString(), QStringLiteral("full"));
    QCOMPARE(row.value(u"author"_s).toString(), QStringLiteral("Ann"));
    const QVariantList chips = row.value(u"chips"_s).toList();
    QCOMPARE(chips.size(), 2);
    QCOMPARE(chips.at(0).toMap().value(u"count"_s).toInt(), 2);
    QCOMPARE(chips.at(0).toMap().value(u"tooltip"_s).toString(), QStringLiteral("Ann, Cy"));
    QVERIFY(chips.at(0).toMap().value(u"mine"_s).toBool());
    QVERIFY(!chips.at(1).toMap().value(u"mine"_s).toBool());

    QCOMPARE(described(f, QStringLiteral("m2")).value(u"layout"_s).toString(), QStringLiteral("compact"));
    row = described(f, QStringLiteral("m3"));
    QVERIFY(row.value(u"grouped"_s).toBool());
    QCOMPARE(row.value(u"layout"_s).toString(), QStringLiteral("full"));
    QVERIFY(row.value(u"pinIcon"_s).toBool());
    row = described(f, QStringLiteral("m4"));
    QVERIFY(row.value(u"bot"_s).toBool());
    QCOMPARE(row.value(u"author"_s).toString(), QStringLiteral("Deployer"));
    row = described(f, QStringLiteral("m5"));
    QCOMPARE(row.value(u"author"_s).toString(), QStringLiteral("Unknown"));
    QVERIFY(!row.value(u"botTint"_s).toBool());

    // A reply to a message not loaded, until its page arrives.
    row = described(f, QStringLiteral("m6"));
    QCOMPARE(row.value(u"replyAuthor"_s).toString(), QStringLiteral("Unknown"));
    QCOMPARE(row.value(u"replyText"_s).toString(), QStringLiteral("Message deleted"));
    f.model->prependRows({ ListFixture::message(0, QStringLiteral("u3"), -60, QStringLiteral("the question")) });
    row = described(f, QStringLiteral("m6"));
    QCOMPARE(row.value(u"replyAuthor"_s).toString(), QStringLiteral("Cy"));
    QCOMPARE(row.value(u"replyText"_s).toString(), QStringLiteral("the question"));
}

void TestMessageList::answersToAMessageRemovedInASyncShowItGone()
{
    ListFixture f;
    QList<RowMessage> rows = ListFixture::range(1, 4);
    rows[3].replyTo = QStringLiteral("m2");
    f.model->resetRows(rows);
    QCOMPARE(described(f, u"m4"_s).value(u"replyText"_s).toString(), u"message 2"_s);
    // A sync that drops m2: its answer further down is told, though the rows moved under the removal.
    f.model->syncRows({ rows.at(0), rows.at(2), rows.at(3) });
    QCOMPARE(described(f, u"m4"_s).value(u"replyText"_s).toString(), u"Message deleted"_s);
}

void TestMessageList::attachmentsGoFromPlaceholderToFittedImage_data()
{
    QTest::addColumn<QSize>("image");
    QTest::addColumn<QString>("state");
    QTest::addColumn<QSize>("shown");
    QTest::addColumn<int>("windowWidth");
    QTest::newRow("wide") << QSize(800, 400) << "image" << QSize(400, 200) << 800;
    QTest::newRow("tall") << QSize(300, 600) << "image" << QSize(150, 300) << 800;
    QTest::newRow("small keeps its size") << QSize(120, 80) << "image" << QSize(120, 80) << 800;
    QTest::newRow("not an image") << QSize() << "failed" << QSize(200, 150) << 800;
    // Narrower than the fitted picture: it shrinks whole, never stretched.
    QTest::newRow("wide in a narrow window") << QSize(800, 400) << "image" << QSize(200, 100) << 280;
    QTest::newRow("failed in a narrow window") << QSize() << "failed" << QSize(200, 150) << 280;
}

void TestMessageList::attachmentsGoFromPlaceholderToFittedImage()
{
    QFETCH(QSize, image);
    QFETCH(QString, state);
    QFETCH(QSize, shown);
    QFETCH(int, windowWidth);
    ListFixture f({ windowWidth, 600 });
    f.imageBytes = image.isValid() ? pngOf(image) : QByteArrayLiteral("%PDF-1.4");
    RowMessage files = ListFixture::message(1, QStringLiteral("u1"), 0, QStringLiteral("look"));
    // A public bucket: the address needs no request.
    files.attachments = { { QStringLiteral("avatars/u1/report.pdf"), QStringLiteral("file"),
        QStringLiteral("report.pdf"), std::nullopt } };
    f.model->resetRows({ files });
    const QVariantMap before = f.view->describeRow(0).value(u"attachments"_s).toList().at(0).toMap();
    QCOMPARE(before.value(u"state"_s).toString(), QStringLiteral("placeholder"));
    const QSize placeholder = before.value(u"size"_s).toSize();
    if (windowWidth >= 800)
        QCOMPARE(placeholder, QSize(200, 150));
    else
        QCOMPARE(placeholder.width() * 3, placeholder.height() * 4);

    QTRY_COMPARE(
        f.view->describeRow(0).value(u"attachments"_s).toList().at(0).toMap().value(u"state"_s).toString(), state);
    const QVariantMap after = f.view->describeRow(0).value(u"attachments"_s).toList().at(0).toMap();
    const QSize size = after.value(u"size"_s).toSize();
    if (windowWidth >= 800) {
        QCOMPARE(size, shown);
    } else {
        // Within the column, the ratio of the fitted box kept to the pixel.
        QVERIFY2(size.width() < shown.width() * 2, qPrintable(QString::number(size.width())));
        QVERIFY(std::abs(size.width() * shown.height() - size.height() * shown.width()) <= shown.width());
    }
    QCOMPARE(after.value(u"fileName"_s).toString(), QStringLiteral("report.pdf"));
    QCOMPARE(f.fetches, 1);
    // The row grew or kept its height with its image: the layout was redone.
    QCOMPARE(f.view->visualRect(f.model->index(0)).height(), f.view->describeRow(0).value(u"height"_s).toInt());
}

void TestMessageList::aFailedAddressIsAskedForAgainWhenItsRowReturns()
{
    ListFixture f;
    // A private bucket: the address is a signed one, and signing fails.
    f.transport.always("POST", u"object/sign"_s, 500, R"({"message":"down"})");
    QList<RowMessage> rows = ListFixture::range(1, 60);
    rows.last().attachments = { { u"messages/c1/u1/1-cat.png"_s, u"image"_s, u"cat.png"_s, std::nullopt } };
    f.model->resetRows(rows);
    f.view->scrollToNewest();
    const auto attachment
        = [&] { return f.view->describeRow(f.model->rowCount() - 1).value(u"attachments"_s).toList().at(0).toMap(); };
    // Its failure shows instead of a ring turning for ever.
    QTRY_COMPARE(attachment().value(u"state"_s).toString(), u"failed"_s);
    QCOMPARE(f.transport.count("POST", u"object/sign"_s), 1);
    QCoreApplication::processEvents();
    QCOMPARE(f.transport.count("POST", u"object/sign"_s), 1);

    // Out of view and back: asked for once more.
    WindowInput input(&f.window);
    const QPoint middle = WindowInput::at(f.view->viewport());
    input.wheel(middle, 12);
    QTRY_VERIFY(!f.view->visualRect(f.model->index(f.model->rowCount() - 1)).intersects(f.view->viewport()->rect()));
    input.wheel(middle, -12);
    QTRY_COMPARE(f.transport.count("POST", u"object/sign"_s), 2);
    QTRY_COMPARE(attachment().value(u"state"_s).toString(), u"failed"_s);
}

void TestMessageList::linksAndMentionsAreAnchors()
{
    ListFixture f;
    models::User alice = ListFixture::user(QStringLiteral("ua"), QStringLiteral("Alice"));
    f.setUsers({ alice });
    f.model->resetRows({ ListFixture::message(
        1, QStringLiteral("ua"), 0, QStringLiteral("see https://a.b/c and file:///etc/passwd @alice @bob")) });
    auto anchors = [&f] {
        QStringList list;
        for (const QVariant &anchor : f.view->describeRow(0).value(u"anchors"_s).toList()) {
            const QVariantMap map = anchor.toMap();
            list.append(map.value(u"kind"_s).toString() + QLatin1Char(' ') + map.value(u"payload"_s).toString()
                + QLatin1Char(' ') + map.value(u"tooltip"_s).toString());
        }
        return list;
    };
    QCOMPARE(anchors(), (QStringList { u"link https://a.b/c https://a.b/c"_s, u"mention ua Alice"_s }));

    // A user entering the cache turns the mention into an anchor.
    f.setUsers({ alice, ListFixture::user(QStringLiteral("ub"), QStringLiteral("Bob")) });
    QCOMPARE(anchors().size(), 3);
    QCOMPARE(anchors().at(2), QStringLiteral("mention ub Bob"));

    const auto link = f.view->targetPoint(0, int(HitTarget::Kind::Link), QStringLiteral("https://a.b/c"));
    QVERIFY(link);
    WindowInput input(&f.window);
    input.moveTo(WindowInput::at(f.view->viewport(), *link));
    QCOMPARE(f.view->viewport()->cursor().shape(), Qt::PointingHandCursor);
    input.click(WindowInput::at(f.view->viewport(), *link));
    QCOMPARE(f.opened, QStringList { u"https://a.b/c"_s });
    const auto mention = f.view->targetPoint(0, int(HitTarget::Kind::Mention), QStringLiteral("ub"));
    QVERIFY(mention);
    input.click(WindowInput::at(f.view->viewport(), *mention));
    QCOMPARE(f.profiles, QStringList { u"ub"_s });

    // The desktop opens web addresses only.
    QVERIFY(!ui::messages::openLinkThroughDesktop(QStringLiteral("file:///etc/passwd")));
    QVERIFY(!ui::messages::openLinkThroughDesktop(QStringLiteral("javascript:alert(1)")));
}

void TestMessageList::longTokensWrapInsteadOfWideningTheList()
{
    ListFixture f({ 600, 400 });
    const QString token = QStringLiteral("https://example.org/") + QString(400, QLatin1Char('x'));
    f.model->resetRows({ ListFixture::message(1, QStringLiteral("u1"), 0, token),
        ListFixture::message(2, QStringLiteral("u2"), 600, QStringLiteral("short")) });
    QCoreApplication::processEvents();
    const auto layout = f.view->messageDelegate()->layoutFor(f.model->index(0));
    QVERIFY(layout);
    QCOMPARE(layout->texts.size(), 1);
    const int viewport = f.view->viewport()->width();
    QVERIFY(layout->texts.at(0).rect.right() <= viewport);
    QVERIFY(layout->texts.at(0).text.size().width() <= layout->texts.at(0).rect.width() + 1);
    QVERIFY(layout->texts.at(0).text.lineCount() > 1);
    QVERIFY(layout->height > 60);
    QCOMPARE(f.view->horizontalScrollBar()->maximum(), 0);
    // The other row keeps the full width, not one widened by the token.
    QCOMPARE(f.view->visualRect(f.model->index(1)).width(), viewport);
}

void TestMessageList::pagingAsksOnceNearTheTop()
{
    ListFixture f;
    f.model->resetRows(ListFixture::range(1, 80));
    f.view->scrollToNewest();
    QScrollBar *bar = f.view->verticalScrollBar();
    QTRY_VERIFY(bar->maximum() > 1000);
    QCOMPARE(f.loadMoreCalls, 0);
    bar->setValue(101);
    QCOMPARE(f.loadMoreCalls, 0);
    bar->setValue(100);
    QCOMPARE(f.loadMoreCalls, 1);
    QCOMPARE(f.model->index(0).data(MessageListModel::KindRole).toInt(), int(MessageListModel::Kind::LoadingMore));
    bar->setValue(0);
    bar->setValue(20);
    QCOMPARE(f.loadMoreCalls, 1);

    // The page lands; with nothing more, scrolling to the top asks for nothing.
    f.model->prependRows(ListFixture::range(-20, 0));
    f.model->setLoadingMore(false);
    f.moreAvailable = false;
    QCoreApplication::processEvents();
    bar->setValue(0);
    QCOMPARE(f.loadMoreCalls, 1);
}

void TestMessageList::newMessagesKeepTheViewWhereItIs()
{
    ListFixture f;
    f.model->resetRows(ListFixture::range(20, 80));
    f.view->scrollToNewest();
    QScrollBar *bar = f.view->verticalScrollBar();
    QTRY_VERIFY(bar->maximum() > 1000);

    // At the bottom, a new message keeps the view at the bottom.
    const int before = bar->maximum();
    f.model->appendRows({ ListFixture::message(81, QStringLiteral("u9"), 81 * 60) });
    QTRY_VERIFY(bar->maximum() > before);
    QCOMPARE(bar->value(), bar->maximum());
    QCOMPARE(f.view->distanceFromBottom(), 0);

    // Scrolled up to read, the view stays still on a new message and on an older page.
    bar->setValue(bar->maximum() / 2);
    const auto reading = f.topRow();
    f.model->appendRows({ ListFixture::message(82, QStringLiteral("u8"), 82 * 60) });
    QCoreApplication::processEvents();
    QCOMPARE(f.topRow(), reading);
    f.model->prependRows(ListFixture::range(1, 19));
    QCoreApplication::processEvents();
    QCOMPARE(f.topRow(), reading);
}

void TestMessageList::longListsMeasureOnlyTheRowsShown()
{
    ListFixture f;
    QList<RowMessage> rows;
    for (int n = 1; n <= 3000; ++n) {
        // Lengths the guess gets wrong: short words and one long run.
        const QString text
            = n % 3 == 0 ? QStringLiteral("word ").repeated(n % 40 + 1) : QStringLiteral("x").repeated(n % 300 + 1);
        rows.append(ListFixture::message(n, QStringLiteral("u%1").arg(n % 4), qint64(n) * 600, text));
    }
    // An image far above the viewport is not fetched until it is scrolled to.
    rows[10].attachments = { { QStringLiteral("avatars/u1/photo.png"), QStringLiteral("image"),
        QStringLiteral("photo.png"), std::nullopt } };
    f.imageBytes = pngOf({ 64, 64 });
    f.model->resetRows(rows);
    f.view->scrollToNewest();
    QScrollBar *bar = f.view->verticalScrollBar();
    QTRY_VERIFY(bar->maximum() > 10000);

    const auto shownRowsAreExact = [&] {
        const int bottom = f.view->viewport()->height();
        for (int row = f.view->indexAt(QPoint(10, 1)).row(); row >= 0 && row < f.model->rowCount(); ++row) {
            const QRect rect = f.view->visualRect(f.model->index(row));
            if (rect.top() > bottom)
                break;
            if (rect.height() != f.view->describeRow(row).value(u"height"_s).toInt())
                return false;
        }
        return true;
    };
    QCoreApplication::processEvents();
    QVERIFY(shownRowsAreExact());
    QCOMPARE(bar->value(), bar->maximum());
    QCOMPARE(f.fetches, 0);

    // Narrower: every height is guessed again, the row being read stays put.
    bar->setValue(bar->maximum() / 2);
    const auto reading = f.topRow();
    f.window.resize(f.window.width() - 200, f.window.height());
    QTRY_VERIFY(f.view->viewport()->width() < 700);
    QCoreApplication::processEvents();
    QCOMPARE(f.topRow(), reading);
    QVERIFY(shownRowsAreExact());

    bar->setValue(0);
    QCoreApplication::processEvents();
    QVERIFY(shownRowsAreExact());
    const int photo = f.model->rowOf(rows.at(10).id);
    const auto photoState = [&] {
        const QVariantList shown = f.view->describeRow(photo).value(u"attachments"_s).toList();
        return shown.isEmpty() ? QString() : shown.at(0).toMap().value(u"state"_s).toString();
    };
    QTRY_COMPARE(photoState(), u"image"_s);
    QCOMPARE(f.fetches, 1);
}

void TestMessageList::scrollingUpDropsTheFocusOnlyWhenNarrow_data()
{
    QTest::addColumn<int>("width");
    QTest::addColumn<bool>("dropped");
    QTest::newRow("768") << 768 << true;
    QTest::newRow("769") << 769 << false;
}

void TestMessageList::scrollingUpDropsTheFocusOnlyWhenNarrow()
{
    QFETCH(int, width);
    QFETCH(bool, dropped);
    ListFixture f({ width, 500 });
    auto *composer = new QLineEdit(&f.window);
    f.window.layout()->addWidget(composer);
    f.model->resetRows(ListFixture::range(1, 80));
    f.view->scrollToNewest();
    QScrollBar *bar = f.view->verticalScrollBar();
    QTRY_VERIFY(bar->maximum() > 1000);
    QApplication::setActiveWindow(&f.window);
    composer->setFocus();
    QTRY_VERIFY(composer->hasFocus());
    bar->setValue(bar->value() - 60);
    QVERIFY(composer->hasFocus());
    bar->setValue(bar->value() - 41);
    QCOMPARE(!composer->hasFocus(), dropped);
}

void TestMessageList::changesRepaintOnlyWhatMoved()
{
    ListFixture f;
    f.model->resetRows(ListFixture::range(1, 80));
    f.view->scrollToNewest();
    QScrollBar *bar = f.view->verticalScrollBar();
    QTRY_VERIFY(bar->maximum() > 1000);
    // Activation repaints the whole list once.
    QVERIFY(QTest::qWaitForWindowActive(&f.window));
    Painted painted(f.view->viewport());
    painted.settle();
    const int height = f.view->viewport()->height();
    const int width = f.view->viewport()->width();
    // Away from the top row, which the pointer may hover.
    const QRect middle(0, height / 3, width, height / 3);
    // The first scroll after showing paints everything once.
    bar->setValue(bar->value() - 10);
    bar->setValue(bar->maximum());
    painted.settle();

    // At the bottom, a new message moves what was shown up and paints only the row it uncovers.
    f.model->appendRows({ ListFixture::message(81, QStringLiteral("u9"), 81 * 60) });
    const int added = f.view->visualRect(f.model->index(f.model->rowCount() - 1)).height();
    QRegion region = painted.take();
    QCOMPARE(bar->value(), bar->maximum());
    // Nothing else: not the rows the pointer's place has moved over either.
    QCOMPARE(region, QRegion(0, height - added, width, added));

    // A row that grows repaints from itself down; the rows above only move.
    const QModelIndex shown = f.view->indexAt(QPoint(10, height / 2));
    const QString id = shown.data(MessageListModel::IdRole).toString();
    const int before = f.view->visualRect(shown).height();
    painted.settle();
    f.model->setReactions({ { id, { reaction(id, QStringLiteral("u1"), QStringLiteral("+1")) } } });
    region = painted.take();
    QTRY_VERIFY(f.view->visualRect(f.model->index(f.model->rowOf(id))).height() > before);
    region += painted.take();
    const QRect grown = f.view->visualRect(f.model->index(f.model->rowOf(id)));
    QVERIFY(region.contains(QRect(0, grown.top(), width, height - grown.top())));
    QVERIFY(!region.intersects(QRect(0, height / 8, width, grown.top() - height / 8 - 1)));

    // Scrolled up to read, a page landing above changes nothing on screen.
    bar->setValue(bar->maximum() / 2);
    painted.settle();
    const auto reading = f.topRow();
    f.model->prependRows(ListFixture::range(-30, 0));
    QCOMPARE(f.topRow(), reading);
    QVERIFY(!painted.take().intersects(middle));
}

void TestMessageList::screenReadersSeeEveryRow()
{
    ListFixture f;
    f.model->resetRows(ListFixture::range(1, 30));
    f.view->scrollToNewest();
    QAccessibleInterface *list = QAccessible::queryAccessibleInterface(f.view);
    QVERIFY(list);
    QCOMPARE(list->role(), QAccessible::List);
    QCOMPARE(list->childCount(), f.model->rowCount());

    const int last = f.model->rowCount() - 1;
    QAccessibleInterface *newest = list->child(last);
    QVERIFY(newest);
    QCOMPARE(newest->role(), QAccessible::ListItem);
    QCOMPARE(newest->text(QAccessible::Name), f.model->index(last).data(Qt::AccessibleTextRole).toString());
    QCOMPARE(list->indexOfChild(newest), last);
    QVERIFY(!newest->state().invisible);
    QVERIFY(list->child(0)->state().invisible);
    QCOMPARE(list->childAt(newest->rect().center().x(), newest->rect().center().y()), newest);

    // A page above moves the row's index with its message; a removed row is gone.
    const QString id = idAt(*f.model, last);
    f.model->prependRows(ListFixture::range(-9, 0));
    QCOMPARE(list->childCount(), f.model->rowCount());
    QCOMPARE(list->indexOfChild(newest), f.model->rowOf(id));
    QCOMPARE(list->child(f.model->rowOf(id)), newest);
    QVERIFY(list->child(f.model->rowCount()) == nullptr);
}

void TestMessageList::aRowPaintedAgainShowsWhatChanged_data()
{
    QTest::addColumn<QString>("change");
    for (const char *change : { "edited", "reacted", "author renamed", "hovered", "theme", "narrower" })
        QTest::newRow(change) << QString::fromLatin1(change);
}

void TestMessageList::aRowPaintedAgainShowsWhatChanged()
{
    QFETCH(QString, change);
    ListFixture f;
    models::User ann = ListFixture::user(QStringLiteral("u1"), QStringLiteral("Ann"));
    f.setUsers({ ann, ListFixture::user(QStringLiteral("u2"), QStringLiteral("Bo")) });
    f.model->resetRows(ListFixture::range(1, 3));
    const QString id = QStringLiteral("m1");
    const auto *delegate = f.view->messageDelegate();
    const QImage before = paintedRow(*delegate, f, id);
    // Painted again unchanged (kept, then copied), the row looks the same.
    QCOMPARE(paintedRow(*delegate, f, id), before);
    QCOMPARE(paintedRow(*delegate, f, id), before);

    bool hovered = false;
    if (change == u"edited") {
        f.model->replaceRow(ListFixture::message(1, QStringLiteral("u1"), 60, QStringLiteral("edited")));
    } else if (change == u"reacted") {
        f.model->setReactions({ { id, { reaction(id, QStringLiteral("u2"), QStringLiteral("+1")) } } });
    } else if (change == u"author renamed") {
        ann.displayName = QStringLiteral("Annabel");
        f.setUsers({ ann, ListFixture::user(QStringLiteral("u2"), QStringLiteral("Bo")) });
    } else if (change == u"hovered") {
        hovered = true;
        f.view->messageDelegate()->setHoveredRow(id);
    } else if (change == u"theme") {
        f.mode.toggle();
    } else if (change == u"narrower") {
        f.window.resize(f.window.width() - 200, f.window.height());
        QTRY_VERIFY(f.view->viewport()->width() < 700);
    }
    QCoreApplication::processEvents();

    const QImage after = paintedRow(*delegate, f, id);
    QVERIFY(after != before);
    // Exactly what a delegate that never painted the row paints.
    ui::messages::MessageDelegate fresh(f.theme, f.view);
    fresh.setModel(f.model);
    if (hovered)
        fresh.setHoveredRow(id);
    QCOMPARE(after, paintedRow(fresh, f, id));
    if (hovered) {
        // The pointer moves on: the row looks as it did.
        f.view->messageDelegate()->setHoveredRow({});
        QCOMPARE(paintedRow(*delegate, f, id), before);
    }
}

void TestMessageList::theScrollBarRepaintsOnlyWhenItsHandleMoves()
{
    ListFixture f;
    QScrollBar *bar = f.view->verticalScrollBar();
    // What the screen shows of the bar, against the bar painted afresh.
    const auto shownAsPainted = [&f, bar] {
        QCoreApplication::processEvents();
        const QImage screen = f.window.screen()->grabWindow(f.window.winId()).toImage();
        const QRect at(
            bar->mapTo(&f.window, QPoint(0, 0)) * screen.devicePixelRatio(), bar->size() * screen.devicePixelRatio());
        return screen.copy(at) == bar->grab().toImage().convertToFormat(screen.format());
    };
    f.model->resetRows(ListFixture::range(1, 20));
    Painted painted(bar);
    painted.settle();
    QVERIFY(bar->maximum() > 0);

    // A short list: each row shrinks the handle.
    int n = 21;
    f.model->appendRows({ ListFixture::message(n, QStringLiteral("u1"), n * 60) });
    QVERIFY(!painted.take().isEmpty());
    QVERIFY(shownAsPainted());

    // A long one followed at the bottom: the handle stays where it is.
    f.model->appendRows(ListFixture::range(22, 400));
    painted.settle();
    for (n = 401; n < 404; ++n) {
        f.model->appendRows({ ListFixture::message(n, QStringLiteral("u1"), n * 60) });
        QCOMPARE(painted.take(), QRegion());
        QCOMPARE(f.view->distanceFromBottom(), 0);
    }
    QVERIFY(shownAsPainted());

    // Scrolled up, the handle moves.
    bar->setValue(bar->maximum() / 2);
    QVERIFY(!painted.take().isEmpty());
    QVERIFY(shownAsPainted());
}

void TestMessageList::aScrollBarFollowingTheEndOfAVeryLongListStaysAsPainted_data()
{
    // Whether the handle's rounding shows depends on the bar's length.
    QTest::addColumn<int>("length");
    for (const int length : { 540, 600, 700, 760, 800 })
        QTest::addRow("%d px", length) << length;
}

void TestMessageList::aScrollBarFollowingTheEndOfAVeryLongListStaysAsPainted()
{
    QFETCH(int, length);
    // Over half a million pixels the style places the handle in floating
    // point, a pixel either way as the range grows by a row at a time.
    ui::messages::SteadyScrollBar bar(Qt::Vertical);
    bar.resize(12, length);
    bar.setPageStep(800);
    bar.setRange(0, 2'500'000);
    bar.setValue(bar.maximum());
    bar.show();
    QVERIFY(QTest::qWaitForWindowExposed(&bar));
    Painted painted(&bar);
    painted.settle();
    // The repaint, if any, is decided in one turn and painted in the next.
    const auto paintedNow = [&painted] { return painted.take() + painted.take(); };
    for (int row = 1; row <= 200; ++row) {
        bar.setRange(0, 2'500'000 + row * 47);
        bar.setValue(bar.maximum());
        QCOMPARE(paintedNow(), QRegion());
    }
    // Off the end it moves again.
    bar.setValue(bar.maximum() / 2);
    QVERIFY(!paintedNow().isEmpty());
}

namespace {

/// What the window shows of the list now, as the screen has it (not painted again).
QImage onScreen(ListFixture &f)
{
    QWidget *viewport = f.view->viewport();
    const QPoint at = viewport->mapTo(&f.window, QPoint(0, 0));
    const QPixmap shot
        = f.window.screen()->grabWindow(f.window.winId(), at.x(), at.y(), viewport->width(), viewport->height());
    return shot.toImage().convertToFormat(QImage::Format_RGB32);
}

/// The same state painted afresh, the whole viewport at once.
QImage freshPaint(ListFixture &f)
{
    return f.view->viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
}

} // namespace

void TestMessageList::aShortConversationSitsAtTheFoot()
{
    ListFixture f;
    f.model->resetRows(ListFixture::range(1, 3));
    QTRY_VERIFY(f.view->visualRect(f.model->index(2)).isValid());
    const int height = f.view->viewport()->height();
    // The newest row ends at the viewport's foot, the older ones above it, nothing below.
    QTRY_COMPARE(f.view->visualRect(f.model->index(2)).bottom(), height - 1);
    QCOMPARE(f.view->visualRect(f.model->index(1)).bottom() + 1, f.view->visualRect(f.model->index(2)).top());
    QVERIFY(!f.view->indexAt(QPoint(10, 5)).isValid());
    const QRect oldest = f.view->visualRect(f.model->index(0));
    QCOMPARE(f.view->indexAt(oldest.center()), f.model->index(0));

    // Each new message pushes the others up; the whole list is painted where it now is.
    f.model->appendRows({ ListFixture::message(4, u"u9"_s, 4 * 60) });
    QTRY_COMPARE(f.view->visualRect(f.model->index(3)).bottom(), height - 1);
    QVERIFY(f.view->visualRect(f.model->index(0)).top() < oldest.top());
    QTRY_COMPARE(onScreen(f), freshPaint(f));
}

void TestMessageList::ownNewMessageIsBroughtIntoView()
{
    ListFixture f;
    f.model->setOwnId(u"me"_s);
    f.model->resetRows(ListFixture::range(1, 80));
    f.view->scrollToNewest();
    QScrollBar *bar = f.view->verticalScrollBar();
    QTRY_VERIFY(bar->maximum() > 1000);
    WindowInput input(&f.window);
    const QPoint middle = WindowInput::at(f.view->viewport());
    input.wheel(middle, 10);
    QVERIFY(f.view->distanceFromBottom() > 500);

    // Someone else's message leaves the reader where they are.
    const auto reading = f.topRow();
    f.model->appendRows({ ListFixture::message(81, u"u2"_s, 81 * 60) });
    QCoreApplication::processEvents();
    QCOMPARE(f.topRow(), reading);

    // The user's own goes to the newest row, which shows whole at the foot.
    f.model->appendRows({ ListFixture::message(82, u"me"_s, 82 * 60) });
    QTRY_COMPARE(bar->value(), bar->maximum());
    QCOMPARE(f.view->distanceFromBottom(), 0);
    const QRect newest = f.view->visualRect(f.model->index(f.model->rowCount() - 1));
    QCOMPARE(newest.bottom(), f.view->viewport()->height() - 1);
    QTRY_COMPARE(onScreen(f), freshPaint(f));
}

void TestMessageList::theWheelPagesToTheOldestMessage()
{
    // A channel of 40 pages of 25, the newest loaded; each page lands a turn after it is asked for.
    ListFixture f;
    constexpr int kPage = 25;
    constexpr int kPages = 40;
    int loaded = 1;
    f.model->resetRows(ListFixture::range((kPages - 1) * kPage + 1, kPages * kPage));
    f.view->scrollToNewest();
    QTRY_VERIFY(f.view->verticalScrollBar()->maximum() > 0);
    QObject::connect(f.model, &QAbstractItemModel::rowsInserted, f.view, [&](const QModelIndex &, int first, int) {
        if (first != 0 || !f.model->isLoadingMore())
            return;
        QTimer::singleShot(0, f.view, [&] {
            ++loaded;
            f.model->prependRows(ListFixture::range((kPages - loaded) * kPage + 1, (kPages - loaded + 1) * kPage));
            f.model->setLoadingMore(false);
            f.moreAvailable = loaded < kPages;
        });
    });
    WindowInput input(&f.window);
    const QPoint middle = WindowInput::at(f.view->viewport());
    // Only the wheel, towards older messages, as far as a user's hand turns it.
    for (int turn = 0; turn < 2000 && !(loaded == kPages && f.view->verticalScrollBar()->value() == 0); ++turn) {
        input.wheel(middle, 3);
        QCoreApplication::processEvents();
    }
    QCOMPARE(loaded, kPages);
    QCOMPARE(f.loadMoreCalls, kPages - 1);
    QCOMPARE(f.view->verticalScrollBar()->value(), 0);
    QCOMPARE(f.topRow().first, u"m1"_s);
}

void TestMessageList::aReturningReaderSeesNoStalePixels()
{
    ListFixture f;
    f.model->resetRows(ListFixture::range(1, 120));
    f.view->scrollToNewest();
    QTRY_VERIFY(f.view->verticalScrollBar()->maximum() > 1000);
    WindowInput input(&f.window);
    const QPoint middle = WindowInput::at(f.view->viewport());
    input.wheel(middle, 7);
    QCoreApplication::processEvents();
    QTRY_COMPARE(onScreen(f), freshPaint(f));

    // A banner over the list's top for a while, messages coming in meanwhile.
    auto *banner = new QWidget(&f.window);
    banner->setAutoFillBackground(true);
    banner->setGeometry(f.view->width() / 4, 0, f.view->width() / 2, 70);
    banner->show();
    banner->raise();
    f.model->appendRows({ ListFixture::message(121, u"u2"_s, 121 * 60) });
    input.wheel(middle, -2);
    f.model->setReactions({ { u"m100"_s, { reaction(u"m100"_s, u"u1"_s, u"+1"_s) } } });
    QCoreApplication::processEvents();
    delete banner;
    QCoreApplication::processEvents();
    QTRY_COMPARE(onScreen(f), freshPaint(f));

    // A bar pushing the list down from above, then gone again.
    auto *bar = new QWidget(&f.window);
    bar->setFixedHeight(48);
    f.window.layout()->addWidget(bar);
    static_cast<QBoxLayout *>(f.window.layout())->insertWidget(0, bar);
    QCoreApplication::processEvents();
    QTRY_COMPARE(onScreen(f), freshPaint(f));
    input.wheel(middle, 2);
    delete bar;
    QCoreApplication::processEvents();
    QTRY_COMPARE(onScreen(f), freshPaint(f));

    // Away to another page of the window and back, a page landing above while away.
    f.view->hide();
    f.model->prependRows(ListFixture::range(-30, 0));
    f.model->appendRows({ ListFixture::message(122, u"u1"_s, 122 * 60) });
    QCoreApplication::processEvents();
    f.view->show();
    QCoreApplication::processEvents();
    QTRY_COMPARE(onScreen(f), freshPaint(f));
    input.wheel(middle, 1);
    QTRY_COMPARE(onScreen(f), freshPaint(f));

    // To another conversation and back, as the conversation does it: the
    // rows reset, the newest shown; pinned rows among them, and one pinned
    // at the top while the reader is scrolled up.
    QList<ui::messages::RowMessage> channel = ListFixture::range(1, 120);
    for (int n = 0; n < channel.size(); n += 9)
        channel[n].pinned = true;
    f.model->resetRows(channel);
    f.view->scrollToNewest();
    input.wheel(middle, 9);
    QCoreApplication::processEvents();
    f.model->resetRows(ListFixture::range(500, 510));
    f.view->scrollToNewest();
    QCoreApplication::processEvents();
    QTRY_COMPARE(onScreen(f), freshPaint(f));
    f.model->resetRows(channel);
    f.view->scrollToNewest();
    QCoreApplication::processEvents();
    QTRY_COMPARE(onScreen(f), freshPaint(f));
    input.wheel(middle, 6);
    QCoreApplication::processEvents();
    const int top = f.view->indexAt(QPoint(10, 10)).row();
    QVERIFY(top > 0);
    channel[top].pinned = !channel[top].pinned;
    f.model->replaceRow(channel[top]);
    QCoreApplication::processEvents();
    QTRY_COMPARE(onScreen(f), freshPaint(f));
}

void TestMessageList::authorNamesFollowRoleColours()
{
    ListFixture f;
    QHash<QString, QColor> colours;
    f.model->setNameColor([&colours](const QString &userId) -> std::optional<QColor> {
        return colours.contains(userId) ? std::optional(colours.value(userId)) : std::nullopt;
    });
    f.model->resetRows(ListFixture::range(1, 12));
    const auto colourOf = [&](int at) { return f.model->rowModel(at).nameColor; };
    QVERIFY(!colourOf(0));

    // The roles load: rows of u1 take the colour; only they change.
    QSignalSpy changed(f.model, &QAbstractItemModel::dataChanged);
    colours.insert(u"u1"_s, QColor(0xe9, 0x1e, 0x63));
    f.model->refreshNameColors();
    int changedRows = 0;
    for (int at = 0; at < f.model->messageCount(); ++at) {
        const bool ofU1 = f.model->rowModel(at).authorId == u"u1"_s;
        QCOMPARE(colourOf(at), ofU1 ? std::optional(QColor(0xe9, 0x1e, 0x63)) : std::nullopt);
        changedRows += ofU1 ? 1 : 0;
    }
    QCOMPARE(changed.size(), changedRows);

    // A change of the colour, then its role gone.
    colours.insert(u"u1"_s, QColor(0x3f, 0x51, 0xb5));
    f.model->refreshNameColors();
    QCOMPARE(colourOf(0), std::optional(QColor(0x3f, 0x51, 0xb5)));
    colours.clear();
    changed.clear();
    f.model->refreshNameColors();
    QVERIFY(!colourOf(0));
    QCOMPARE(changed.size(), changedRows);
    f.model->refreshNameColors();
    QCOMPARE(changed.size(), changedRows);
}

void TestMessageList::rowsFarOutOfViewShowWhatChangedWhenScrolledBack_data()
{
    QTest::addColumn<QString>("change");
    for (const char *change : { "edited", "reacted", "author renamed", "role colour", "new messages divider" })
        QTest::newRow(change) << QString::fromLatin1(change);
}

void TestMessageList::rowsFarOutOfViewShowWhatChangedWhenScrolledBack()
{
    QFETCH(QString, change);
    ListFixture f;
    std::optional<QColor> colour;
    f.model->setNameColor([&colour](const QString &userId) { return userId == u"u2"_s ? colour : std::nullopt; });
    models::User bo = ListFixture::user(u"u2"_s, u"Bo"_s);
    f.setUsers({ ListFixture::user(u"u1"_s, u"Ann"_s), bo });
    // Fewer views kept than the scroll below asks for, so m3's is let go.
    f.model->setKeptViews(200);
    const QList<RowMessage> rows = ListFixture::range(1, 2000);
    f.model->resetRows(rows);
    QScrollBar *bar = f.view->verticalScrollBar();
    QTRY_VERIFY(bar->maximum() > 40000);
    bar->setValue(0);
    QCoreApplication::processEvents();
    // m3 starts a group of Bo's: its header shows the name.
    const QString id = u"m3"_s;
    const QImage before = paintedRow(*f.view->messageDelegate(), f, id);
    const int heightBefore = f.view->visualRect(f.model->index(f.model->rowOf(id))).height();

    // A reader at the newest scrolls up through hundreds of rows, far from m3.
    f.view->scrollToNewest();
    QCoreApplication::processEvents();
    for (int y = bar->maximum(); y > bar->maximum() - 30000; y -= 400) {
        bar->setValue(y);
        QCoreApplication::processEvents();
    }

    if (change == u"edited") {
        f.model->replaceRow(ListFixture::message(3, u"u2"_s, 3 * 60, u"edited\nover\nfour lines\nnow"_s));
    } else if (change == u"reacted") {
        f.model->setReactions({ { id, { reaction(id, u"u1"_s, u"+1"_s) } } });
    } else if (change == u"author renamed") {
        bo.displayName = u"Bonnie"_s;
        f.setUsers({ ListFixture::user(u"u1"_s, u"Ann"_s), bo });
    } else if (change == u"role colour") {
        colour = QColor(0xe9, 0x1e, 0x63);
        f.model->refreshNameColors();
    } else if (change == u"new messages divider") {
        f.model->setThreshold(rows.at(1).createdAt.addMicroseconds(30'000'000));
    }
    QCoreApplication::processEvents();
    bar->setValue(0);
    QCoreApplication::processEvents();

    const QImage after = paintedRow(*f.view->messageDelegate(), f, id);
    QVERIFY(after != before);
    // Exactly what a delegate that never painted the row paints, at the height it is laid out at.
    ui::messages::MessageDelegate fresh(f.theme, f.view);
    fresh.setModel(f.model);
    QCOMPARE(after, paintedRow(fresh, f, id));
    const int row = f.model->rowOf(id);
    QCOMPARE(f.view->visualRect(f.model->index(row)).height(), f.view->describeRow(row).value(u"height"_s).toInt());
    if (change == u"edited" || change == u"reacted" || change == u"new messages divider")
        QVERIFY(f.view->visualRect(f.model->index(row)).height() > heightBefore);
}
