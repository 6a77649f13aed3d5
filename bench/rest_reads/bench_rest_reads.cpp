// Authenticated reads of GET /rest/v1/servers?select=* at concurrency 1, 8
// and 32, each next to pgbench running the statements the gateway sends for
// one request (begin, the claims, the read, commit) against the same
// database in the same run. Each concurrency takes several rounds of both,
// in alternating order, and gives the median ratio, so that one noisy round
// does not decide. pgbench prepares its statements as the gateway does
// (QUENLI_REST_PGBENCH_MODE=extended for a gateway that does not).
// QUENLI_REST_SECONDS sets each measurement's length, QUENLI_REST_ROUNDS the
// rounds.

#include "gateway/config.h"
#include "gateway/db/db_pool.h"
#include "gateway/db/pg_connection.h"
#include "gateway/jwt.h"
#include "gateway/rest/query_parser.h"
#include "gateway/rest/schema_cache.h"
#include "gateway/rest/sql_builder.h"
#include "http_load.h"
#include "pgbench_run.h"
#include "result_line.h"
#include "support/coro_test.h"
#include "support/local_backend.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QUuid>

#include <algorithm>
#include <memory>
#include <vector>

using namespace quenli;

namespace {

// Each measured answer therefore carries ten rows, for the gateway and for pgbench alike.
constexpr int kServers = 10;

// Falls back when the variable is unset, not a whole number, zero or negative, so callers can
// divide by or loop over the result without a check.
int positiveSetting(const char *name, int fallback)
{
    bool ok = false;
    const int value = qEnvironmentVariableIntValue(name, &ok);
    return ok && value > 0 ? value : fallback;
}

// Sorts its own copy, so the caller's values keep their round order. An even count averages the
// two middle values: {10, 1, 4, 2} sorts to {1, 2, 4, 10} and gives (2 + 4) / 2 = 3.
double median(std::vector<double> values)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    const size_t middle = values.size() / 2;
    return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

// Blocks until the statement has run, with every parameter bound as text, which is why the SQL
// casts ids with ::uuid. Gives the first column of the first row, or an empty string when no row
// comes back, as with the plain inserts.
QString one(gateway::db::PgConnection &db, const char *sql, const QStringList &params = {})
{
    QList<gateway::db::PgParam> bound;
    for (const QString &param : params)
        bound << gateway::db::PgParam(param);
    const gateway::db::PgResult result = testing::runTask(db.exec(QByteArray(sql), bound));
    return result.rows() > 0 ? result.text(0, 0) : QString();
}

// One backend for every concurrency: a member of ten servers and the
// request and pgbench script that read them.
struct Setup {
    testing::LocalBackend backend;
    // Set by whichever step of the constructor fails first; pgbench then stays null, and
    // restReads() skips on either sign.
    QString error;
    QByteArray request;
    // Only the exact value "extended" turns this off; an unset variable means prepared.
    bool prepared = qEnvironmentVariable("QUENLI_REST_PGBENCH_MODE") != u"extended";
    std::unique_ptr<PgbenchRun> pgbench;

    Setup()
    {
        if (!backend.isRunning()) {
            error = backend.errorString();
            return;
        }
        gateway::db::PgConnection db;
        if (!db.open(backend.dbUrl(), &error))
            return;
        // One id ties everything together: it is the auth.users key, the token's sub claim and the
        // :sub of the pgbench script, so both sides read as the same user.
        const QString authId = QUuid::createUuid().toString(QUuid::WithoutBraces);
        one(db,
            "insert into auth.users (id, email, raw_user_meta_data)"
            " values ($1::uuid, 'reader@example.test', jsonb_build_object('username', 'reader'))",
            { authId });
        // Nothing here inserts into public.users, so this lookup relies on the database having
        // made that row from the auth.users insert above. Its id, not authId, owns the servers.
        const QString user = one(db, "select id::text from public.users where auth_id = $1::uuid", { authId });
        for (int i = 0; i < kServers; ++i)
            one(db, "insert into public.servers (name, owner_id) values ($1, $2::uuid)",
                { QStringLiteral("Server %1").arg(i), user });

        // The same object is signed for the gateway and passed as JSON to pgbench, so both set
        // identical claims. The day until expiry outlasts all rounds.
        const QJsonObject claims { { QStringLiteral("sub"), authId },
            { QStringLiteral("role"), QStringLiteral("authenticated") },
            { QStringLiteral("aud"), QStringLiteral("authenticated") },
            { QStringLiteral("exp"), QDateTime::currentSecsSinceEpoch() + 24 * 3600 } };
        // The backend has to verify with this same default secret, or the answers would not be 200
        // and would count as errors.
        const QByteArray token = gateway::jwt::sign(claims, gateway::Config::defaults().jwtSecret);
        const QUrl url = backend.url();
        // HTTP/1.1 keeps the connection open unless told otherwise, which lets HttpLoad send these
        // same bytes again on each connection.
        request = "GET /rest/v1/servers?select=* HTTP/1.1\r\nHost: " + url.authority().toUtf8()
            + "\r\napikey: " + backend.anonKey().toUtf8() + "\r\nAuthorization: Bearer " + token + "\r\n\r\n";

        // The read exactly as the gateway builds it.
        gateway::db::DbPool pool(backend.dbUrl(), 1);
        if (!pool.open(&error))
            return;
        const gateway::rest::SchemaRef cache = testing::runTask(gateway::rest::SchemaSnapshot::load(pool));
        gateway::rest::SqlBuilder builder(*cache);
        QString read = builder.read(builder.resourceOf(*cache->table(u"servers")),
            gateway::rest::parser::parseRead({ { QStringLiteral("select"), QStringLiteral("*") } }));
        QStringList variables { QStringLiteral("claims=")
                + QString::fromUtf8(QJsonDocument(claims).toJson(QJsonDocument::Compact)),
            QStringLiteral("sub=") + authId, QStringLiteral("role=authenticated") };
        // Fetched after read() has built the text whose $1, $2 and so on they belong to.
        const QList<gateway::db::PgParam> &params = builder.params();
        for (qsizetype i = params.size(); i >= 1; --i) {
            // Turns the server's placeholders into pgbench variables: $2 becomes :p2, whose value
            // is params.at(1). The word boundary keeps $1 from matching the start of $12.
            read.replace(QRegularExpression(QStringLiteral("\\$%1\\b").arg(i)), QStringLiteral(":p%1").arg(i));
            const gateway::db::PgParam &param = params.at(i - 1);
            variables << QStringLiteral("p%1=").arg(i) + (param.value ? QString::fromUtf8(*param.value) : QString());
        }
        // The third argument of set_config, true, limits each setting to the transaction, so every
        // run of the script has to set them again between begin and commit. Setting role makes the
        // read run with that role's rights.
        const QString script
            = QStringLiteral("begin;\n"
                             "select set_config('request.jwt.claims', :claims, true), "
                             "set_config('request.jwt.claim.sub', :sub, true),"
                             " set_config('request.jwt.claim.role', :role, true), set_config('role', :role, true);\n")
            + read.simplified() + QStringLiteral(";\ncommit;\n");
        // Made last, so a non-null pgbench means that every earlier step succeeded.
        pgbench = std::make_unique<PgbenchRun>(backend.dbUrl(), script, variables, prepared);
    }
};

// The first call starts and fills the backend; later concurrencies reuse it, including a failed
// setup, whose error each of them then reports.
Setup &setup()
{
    static Setup shared;
    return shared;
}

void restReads(benchmark::State &state)
{
    Setup &s = setup();
    if (!s.error.isEmpty() || !s.pgbench) {
        state.SkipWithError(qPrintable(s.error.isEmpty() ? QStringLiteral("no backend") : s.error));
        return;
    }
    const int concurrency = int(state.range(0));
    const int seconds = positiveSetting("QUENLI_REST_SECONDS", 3);
    // With the defaults a round takes about 7 s: 1 s of warm-up and 3 s of load for the gateway,
    // then 3 s of pgbench. Five rounds at three concurrencies come to about 105 s.
    const int rounds = positiveSetting("QUENLI_REST_ROUNDS", 5);
    HttpLoad load(QHostAddress::LocalHost, quint16(s.backend.url().port()), s.request);
    std::vector<double> rates;
    std::vector<double> tps;
    std::vector<double> shares;
    // Pools the requests, errors and latencies of all rounds for the percentiles, whereas the
    // rates are kept per round for their medians.
    HttpLoad::Result all;
    double measured = 0;
    bool failed = false;
    // Runs once, as registered with Iterations(1); the repetition is the inner loop over rounds.
    for (auto _ : state) {
        for (int round = 0; round < rounds; ++round) {
            HttpLoad::Result gateway;
            PgbenchRun::Result database;
            // Alternating which goes first, so that neither always gets the
            // machine after the other has warmed (or heated) it.
            if (round % 2 == 0) {
                gateway = load.run(concurrency, 1000, seconds * 1000);
                database = s.pgbench->run(concurrency, seconds);
            } else {
                database = s.pgbench->run(concurrency, seconds);
                gateway = load.run(concurrency, 1000, seconds * 1000);
            }
            // A failed round does not end the loop; the flag marks the whole run as skipped at the
            // end.
            if (!database.ok) {
                qWarning().noquote() << "pgbench failed:" << database.output;
                failed = true;
            }
            const double rate = gateway.seconds > 0 ? double(gateway.requests) / gateway.seconds : 0;
            rates.push_back(rate);
            tps.push_back(database.tps);
            // The ratio is taken within a round, where both sides saw much the same machine, and
            // the median is taken over these ratios. At 2000 requests/s against 2500 tps the share
            // is 0.8.
            shares.push_back(database.tps > 0 ? rate / database.tps : 0);
            measured += gateway.seconds;
            all.requests += gateway.requests;
            all.errors += gateway.errors;
            all.latenciesUs.insert(all.latenciesUs.end(), gateway.latenciesUs.begin(), gateway.latenciesUs.end());
        }
        // Reports only the gateway's measured time, about 15 s for five rounds of 3 s, without
        // warm-ups or pgbench.
        state.SetIterationTime(measured);
    }
    // Each round's latencies are sorted, but joined end to end they are not, and at() picks by
    // index: of 1001 values, at(0.5) takes index 500.
    std::sort(all.latenciesUs.begin(), all.latenciesUs.end());
    state.counters["req_per_s"] = median(rates);
    state.counters["p50_us"] = all.at(0.5);
    state.counters["p99_us"] = all.at(0.99);
    state.counters["errors"] = double(all.errors);
    state.counters["pg_tps"] = median(tps);
    state.counters["pg_prepared"] = s.prepared ? 1 : 0;
    state.counters["share_of_pg"] = median(shares);
    state.counters["share_min"] = shares.empty() ? 0 : *std::min_element(shares.begin(), shares.end());
    state.counters["share_max"] = shares.empty() ? 0 : *std::max_element(shares.begin(), shares.end());
    state.counters["rounds"] = double(shares.size());
    // Once marked this way, the run's result line shows skipped=1 in place of its counters.
    if (failed || all.errors > 0 || all.requests == 0)
        state.SkipWithError("requests failed");
}

} // namespace

BENCHMARK(restReads)
    ->ArgName("concurrency")
    ->Arg(1)
    ->Arg(8)
    ->Arg(32)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

int main(int argc, char **argv)
{
    // The client threads wait in Qt's own poll loop, as the gateway's REST
    // threads do: GLib's costs each request more wake-ups of its own.
    qputenv("QT_NO_GLIB", "1");
    // The variable has to be set before this, since Qt chooses the event dispatcher when the
    // application object is made.
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    bench::runBenchmarks();
    benchmark::Shutdown();
    return 0;
}
