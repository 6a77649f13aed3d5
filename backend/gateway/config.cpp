/*
 * Builds the gateway's settings in layers, each overwriting the one before: defaults, then
 * environment variables, then command-line arguments. One table ties an option to its variable and
 * its setter, so both later layers check a value with the same code. The first bad value ends
 * parsing with a message and no settings at all. The public address is worked out separately, once
 * the listening port is known.
 */
#include "gateway/config.h"

#include "gateway/dev_keys.h"

#include <QDir>
#include <QThread>

#include <algorithm>
#include <functional>
#include <map>

namespace quenli::gateway {

// Fills the fields that have no initializer in the struct and replaces its restWorkers value of 4;
// the others keep what the header gives them. parse() starts from this result.
Config Config::defaults()
{
    Config config;
    config.dbUrl = QStringLiteral("postgresql://postgres@127.0.0.1:5432/postgres");
    config.jwtSecret = QByteArray(devkeys::jwtSecret);
    config.anonKey = QString::fromLatin1(devkeys::anonKey);
    config.serviceKey = QString::fromLatin1(devkeys::serviceKey);
    config.storageDir = QDir::temp().filePath(QStringLiteral("quenli-storage"));
    config.livekitKey = QString::fromLatin1(devkeys::livekitApiKey);
    config.livekitSecret = QString::fromLatin1(devkeys::livekitApiSecret);
    // One thread per core: requests that share a thread wait on each
    // other's work there.
    config.restWorkers = std::clamp(QThread::idealThreadCount(), 1, 16);
    return config;
}

std::optional<Config> Config::parse(
    const QStringList &arguments, const QProcessEnvironment &environment, QString *error)
{
    Config config = defaults();
    // Callers may pass a null `error`. The return type is spelled out so that parse() can write
    // `return fail(...)`.
    auto fail = [error](const QString &message) -> std::optional<Config> {
        if (error)
            *error = message;
        return std::nullopt;
    };
    using Setter = std::function<bool(Config &, const QString &)>;
    // The range is checked on the wide number, not on the stored one: 70000 parses as a uint and
    // is stored as 4464, but the result is false. 0 is accepted and asks for a free port.
    auto setPort = [](Config &c, const QString &v) {
        bool ok = false;
        const uint port = v.toUInt(&ok);
        c.port = quint16(port);
        return ok && port <= 65535;
    };
    // Option name to variable name and setter. An empty variable name means the setting can only
    // come from the command line. A new option needs just an entry here, as both passes below work
    // from this table.
    const std::map<QString, std::pair<QString, Setter>> options = {
        { QStringLiteral("--port"), { QStringLiteral("QUENLI_GATEWAY_PORT"), setPort } },
        { QStringLiteral("--host"), { QString(), [](Config &c, const QString &v) { return c.host.setAddress(v); } } },
        { QStringLiteral("--db-url"),
            { QStringLiteral("QUENLI_DB_URL"),
                [](Config &c, const QString &v) {
                    c.dbUrl = v;
                    // A variable that is set but empty is therefore an error and does not fall
                    // back to the default.
                    return !v.isEmpty();
                } } },
        { QStringLiteral("--jwt-secret"),
            { QStringLiteral("QUENLI_JWT_SECRET"),
                [](Config &c, const QString &v) {
                    c.jwtSecret = v.toUtf8();
                    return !v.isEmpty();
                } } },
        { QStringLiteral("--jwt-lifetime"),
            { QString(),
                [](Config &c, const QString &v) {
                    bool ok = false;
                    c.jwtLifetimeSeconds = v.toInt(&ok);
                    // Zero and negative lifetimes are refused along with text that is no number.
                    return ok && c.jwtLifetimeSeconds > 0;
                } } },
        { QStringLiteral("--anon-key"),
            { QStringLiteral("QUENLI_ANON_KEY"),
                [](Config &c, const QString &v) {
                    c.anonKey = v;
                    return !v.isEmpty();
                } } },
        { QStringLiteral("--service-key"),
            { QStringLiteral("QUENLI_SERVICE_KEY"),
                [](Config &c, const QString &v) {
                    c.serviceKey = v;
                    return !v.isEmpty();
                } } },
        { QStringLiteral("--storage-dir"),
            { QStringLiteral("QUENLI_STORAGE_DIR"),
                [](Config &c, const QString &v) {
                    c.storageDir = v;
                    return !v.isEmpty();
                } } },
        { QStringLiteral("--livekit-key"),
            { QStringLiteral("QUENLI_LIVEKIT_API_KEY"),
                [](Config &c, const QString &v) {
                    c.livekitKey = v;
                    return !v.isEmpty();
                } } },
        { QStringLiteral("--livekit-secret"),
            { QStringLiteral("QUENLI_LIVEKIT_API_SECRET"),
                [](Config &c, const QString &v) {
                    c.livekitSecret = v;
                    return !v.isEmpty();
                } } },
        { QStringLiteral("--http-head-timeout-ms"),
            { QString(),
                [](Config &c, const QString &v) {
                    bool ok = false;
                    c.httpHeadTimeoutMs = v.toInt(&ok);
                    return ok && c.httpHeadTimeoutMs > 0;
                } } },
        { QStringLiteral("--http-idle-timeout-ms"),
            { QString(),
                [](Config &c, const QString &v) {
                    bool ok = false;
                    c.httpIdleTimeoutMs = v.toInt(&ok);
                    return ok && c.httpIdleTimeoutMs > 0;
                } } },
        { QStringLiteral("--rest-workers"),
            { QStringLiteral("QUENLI_REST_WORKERS"),
                [](Config &c, const QString &v) {
                    bool ok = false;
                    c.restWorkers = v.toInt(&ok);
                    // 0 is a real choice here, the main thread, unlike in the timeouts above. An
                    // explicit count may go up to 64, beyond the 16 at which the default stops.
                    return ok && c.restWorkers >= 0 && c.restWorkers <= 64;
                } } },
        { QStringLiteral("--private-webhooks"),
            { QStringLiteral("QUENLI_PRIVATE_WEBHOOKS"),
                [](Config &c, const QString &v) {
                    // The words are matched exactly, so "On" or "yes" is an error instead of
                    // quietly meaning off.
                    c.privateWebhooks = v == u"on" || v == u"1" || v == u"true";
                    return c.privateWebhooks || v == u"off" || v == u"0" || v == u"false";
                } } },
        { QStringLiteral("--public-url"),
            { QString(),
                [](Config &c, const QString &v) {
                    // An empty value gives an invalid URL and is refused, so publicUrl stays empty
                    // only when the option was not given. The prefix test admits both http and
                    // https.
                    c.publicUrl = QUrl(v, QUrl::StrictMode);
                    return c.publicUrl.isValid() && c.publicUrl.scheme().startsWith(u"http");
                } } },
    };

    // Runs before the arguments so that they win. The map is sorted by option name, which decides
    // which of several bad variables is reported.
    for (const auto &[option, entry] : options) {
        const QString &variable = entry.first;
        if (!variable.isEmpty() && environment.contains(variable) && !entry.second(config, environment.value(variable)))
            return fail(QStringLiteral("invalid value in %1").arg(variable));
    }
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        QString name = arguments[i];
        QString value;
        // Only the first '=' splits, so a value may contain more of them: "--db-url=x?a=b" becomes
        // "--db-url" and "x?a=b".
        const qsizetype eq = name.indexOf(u'=');
        if (eq > 0) {
            value = name.mid(eq + 1);
            name.truncate(eq);
        } else if (i + 1 < arguments.size()) {
            // The next argument is taken as the value whatever it looks like: in "--port --host",
            // "--host" is the port's value and fails there.
            value = arguments[++i];
        } else {
            return fail(QStringLiteral("missing value for %1").arg(name));
        }
        const auto it = options.find(name);
        if (it == options.end())
            return fail(QStringLiteral("unknown option %1").arg(name));
        // An option given twice runs its setter twice, so the last one counts.
        if (!it->second.second(config, value))
            return fail(QStringLiteral("invalid value for %1").arg(name));
    }
    return config;
}

// Takes the port as an argument because the configured one may be 0, and then only the listening
// socket knows the real number.
QUrl Config::publicUrlFor(quint16 boundPort) const
{
    if (!publicUrl.isEmpty())
        return publicUrl;
    QUrl url;
    url.setScheme(QStringLiteral("http"));
    url.setHost(host.toString());
    url.setPort(boundPort);
    return url;
}

} // namespace quenli::gateway
