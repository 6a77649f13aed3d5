/*
 * Tests the marketplace search against rows inserted through the fixture: which extensions a query
 * text finds and in what order, the vote totals and author that come with them, and whether a
 * repeated query costs a request. initTestCase creates the account and the token that later slots
 * read, so it has to run first. Each test then builds its own Marketplace over that account's
 * client. Exceptions from the helpers are caught in the slots and reported as QtTest failures.
 */
#include "tst_marketplace.h"

#include "core/errors.h"
#include "extension_fixture.h"
#include "support/text.h"

#include <QTest>

using quenli::testing::s;

using namespace quenli;
using namespace quenli::testing;
using models::ExtensionListing;

namespace {

struct Marketplace : Extensions {
    using Extensions::Extensions;

    // Waits until the provider has stopped loading, then returns the list. A wait that runs out
    // throws and a failed load is rethrown, so callers need a try block around it.
    QList<ExtensionListing> query(const QString &text)
    {
        auto &value = providers->extensionMarketplaceProvider(text);
        value.read();
        if (!waitUntil([&] { return !value.read().isLoading(); }))
            throw std::runtime_error("the marketplace query did not finish");
        // Checked before the data is dereferenced, so a failed load surfaces as its own exception.
        if (value.read().hasError())
            std::rethrow_exception(value.read().error);
        return *value.read().data;
    }
};

} // namespace

TestMarketplace::TestMarketplace() = default;
TestMarketplace::~TestMarketplace() = default;

void TestMarketplace::initTestCase()
{
    try {
        m_user = std::make_unique<Account>(s(u"shopper"));
        // Every name carries a token of this run, so that other rows never match.
        m_token = unique(s(u"mk")).toLower();
        // Builds the name as token, blank, label. queryForms cuts off the same prefix, the token's
        // length plus one, before it compares.
        const auto add = [&](const QString &name, const QString &category, const QString &status, const QString &at) {
            insertExtension(m_token + u' ' + name,
                object({ { s(u"category"), category }, { s(u"status"), status }, { s(u"created_at"), at } }));
        };
        // The creation times rise by a day per row, so newest first gives Polls, Chess, Dice.
        // Secret is the newest of the four but pending, so no expected list contains it.
        add(s(u"Dice"), m_token + s(u"games"), s(u"approved"), s(u"2026-01-01T00:00:00Z"));
        add(s(u"Chess (a,b.c)"), m_token + s(u"games"), s(u"approved"), s(u"2026-01-02T00:00:00Z"));
        add(s(u"Polls \"quick\""), m_token + s(u"tools"), s(u"approved"), s(u"2026-01-03T00:00:00Z"));
        add(s(u"Secret"), m_token + s(u"tools"), s(u"pending"), s(u"2026-01-04T00:00:00Z"));
    } catch (...) {
        // A failure recorded in initTestCase also keeps QtTest from running the other slots, which
        // would have no account to use.
        QFAIL(qPrintable(core::describeException(std::current_exception())));
    }
}

void TestMarketplace::queryForms_data()
{
    QTest::addColumn<QString>("query");
    QTest::addColumn<QStringList>("names");
    const QStringList all { s(u"Polls \"quick\""), s(u"Chess (a,b.c)"), s(u"Dice") };
    // "@" stands for this run's token.
    QTest::newRow("the token: every approved one, newest first") << s(u"@") << all;
    // With the token filled in, the category is the one Chess and Dice were inserted with; the
    // blanks around it must not count.
    QTest::newRow("category with blanks") << s(u"category: @games ") << QStringList { s(u"Chess (a,b.c)"), s(u"Dice") };
    QTest::newRow("category without a name") << s(u"category:") << all;
    QTest::newRow("blanks only") << s(u"   ") << all;
    // Comma, parenthesis and dot have to reach the search as plain characters. The row also shows
    // that part of a name is enough and that letter case does not matter.
    QTest::newRow("separators are text") << s(u"@ chess (a,b.") << QStringList { s(u"Chess (a,b.c)") };
    QTest::newRow("quotes are text") << s(u" @ polls \"quick\" ") << QStringList { s(u"Polls \"quick\"") };
    QTest::newRow("no match") << s(u"@ nothing like it") << QStringList {};
}

void TestMarketplace::queryForms()
{
    QFETCH(QString, query);
    QFETCH(QStringList, names);
    query.replace(u'@', m_token);

    Marketplace market(m_user->client);
    try {
        QStringList found;
        for (const ExtensionListing &listing : market.query(query)) {
            // The queries without text see the whole marketplace: keep this run's rows.
            if (listing.name.startsWith(m_token))
                found.append(listing.name.mid(m_token.size() + 1));
        }
        // Compares whole lists, so the order is tested along with the membership.
        QCOMPARE(found, names);
    } catch (...) {
        QFAIL(qPrintable(core::describeException(std::current_exception())));
    }
}

void TestMarketplace::votesAndAuthor()
{
    try {
        Account author(s(u"author"));
        const QString token = unique(s(u"votes")).toLower();
        const QString voted = insertExtension(token + s(u" Voted"), object({ { s(u"submitted_by"), author.userId } }));
        const QString unvotedId = insertExtension(token + s(u" Unvoted"));
        // One account per vote: 1, 1 and -1 must come back as two upvotes and one downvote, not as
        // a sum.
        for (int vote : { 1, 1, -1 }) {
            Account someone(s(u"voter"));
            runTask(admin()
                        .from(s(u"extension_votes"))
                        .insert(object(
                            { { s(u"extension_id"), voted }, { s(u"user_id"), someone.userId }, { s(u"vote"), vote } }))
                        .execute());
        }
        Marketplace market(m_user->client);
        const QList<ExtensionListing> listings = market.query(token);
        // QCOMPARE leaves the slot on a mismatch, so first and last below are not called on an
        // empty list.
        QCOMPARE(listings.size(), 2);
        // The row inserted last is expected at the front.
        const ExtensionListing &unvoted = listings.first();
        const ExtensionListing &counted = listings.last();
        QCOMPARE(unvoted.id, unvotedId);
        QCOMPARE(counted.id, voted);
        QCOMPARE(counted.upvotes, 2);
        QCOMPARE(counted.downvotes, 1);
        QCOMPARE(counted.author, std::optional<QString>(author.username));
        QCOMPARE(unvoted.upvotes + unvoted.downvotes, 0);
        QVERIFY(!unvoted.author);
    } catch (...) {
        QFAIL(qPrintable(core::describeException(std::current_exception())));
    }
}

void TestMarketplace::resultKeptPerQuery()
{
    Marketplace market(m_user->client);
    try {
        const QString query = m_token + s(u" dice");
        QCOMPARE(market.query(query).size(), 1);
        // Taken after the first query has finished, so an unchanged counter shows that the second
        // one was answered without a request.
        const int before = m_user->requests;
        QCOMPARE(market.query(query).size(), 1);
        QCOMPARE(m_user->requests, before);
        // One trailing blank makes a different query: results are kept under the text as given,
        // not under a trimmed form.
        market.query(query + u' ');
        QVERIFY(m_user->requests > before);
    } catch (...) {
        QFAIL(qPrintable(core::describeException(std::current_exception())));
    }
}
