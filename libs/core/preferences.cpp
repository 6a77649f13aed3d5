/*
 * Keeps typed key-value settings in memory and mirrors them to a JSON file. The constructor loads
 * the file once; after that, reads come from m_values alone, and the setters go through set(),
 * which updates the map and then has save() rewrite the whole file. Each value carries a kind tag
 * in memory and on disk, so a getter answers only for the kind that was stored. m_saved remembers
 * whether the last write worked, so setting the same value again retries after a failure.
 */
#include "core/preferences.h"

#include "core/logging.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>
#include <QStandardPaths>

namespace quenli::core {
namespace {

// Stored form: {"version": 1, "values": {"key": {"<kind>": value}}}. Integers are
// written as text so 64-bit values survive JSON's doubles.
constexpr auto kString = "string";
// These tags are part of the file format: load() skips an entry whose tag it doesn't know, so
// renaming one drops values already stored. The integer 42 is kept as {"int": "42"}.
constexpr auto kBool = "bool";
constexpr auto kInt = "int";
constexpr auto kDouble = "double";
constexpr auto kStringList = "stringList";

constexpr QFileDevice::Permissions kOwnerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;

} // namespace

Preferences::Preferences(QString filePath)
    : m_path(std::move(filePath))
{
    load();
}

QString Preferences::defaultFilePath()
{
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + QStringLiteral("/preferences.json");
}

Preferences::Kind Preferences::kind(const QString &key) const
{
    const auto it = m_values.constFind(key);
    return it == m_values.constEnd() ? Kind::Absent : it->kind;
}

std::optional<QString> Preferences::getString(const QString &key) const
{
    if (kind(key) != Kind::String)
        return std::nullopt;
    return m_values.value(key).data.toString();
}

std::optional<bool> Preferences::getBool(const QString &key) const
{
    if (kind(key) != Kind::Bool)
        return std::nullopt;
    return m_values.value(key).data.toBool();
}

std::optional<qint64> Preferences::getInt(const QString &key) const
{
    if (kind(key) != Kind::Int)
        return std::nullopt;
    return m_values.value(key).data.toLongLong();
}

std::optional<double> Preferences::getDouble(const QString &key) const
{
    if (kind(key) != Kind::Double)
        return std::nullopt;
    return m_values.value(key).data.toDouble();
}

std::optional<QStringList> Preferences::getStringList(const QString &key) const
{
    if (kind(key) != Kind::StringList)
        return std::nullopt;
    return m_values.value(key).data.toStringList();
}

bool Preferences::setString(const QString &key, const QString &value)
{
    return set(key, Kind::String, value);
}

bool Preferences::setBool(const QString &key, bool value)
{
    return set(key, Kind::Bool, value);
}

bool Preferences::setInt(const QString &key, qint64 value)
{
    return set(key, Kind::Int, value);
}

bool Preferences::setDouble(const QString &key, double value)
{
    return set(key, Kind::Double, value);
}

bool Preferences::setStringList(const QString &key, const QStringList &value)
{
    return set(key, Kind::StringList, value);
}

bool Preferences::remove(const QString &key)
{
    // Removing an absent key changes nothing, so no write is made and the result is true.
    if (!m_values.remove(key))
        return true;
    m_saved = save();
    return m_saved;
}

bool Preferences::set(const QString &key, Kind kind, QVariant data)
{
    // Screens store what they restored at start: the file is written only
    // when a value changes (or the last write failed).
    const auto stored = m_values.constFind(key);
    // The kind is compared too, because 1 from setInt and 1.0 from setDouble can be equal as
    // QVariants yet need different tags in the file.
    if (m_saved && stored != m_values.constEnd() && stored->kind == kind && stored->data == data)
        return true;
    // The map changes before the write, so the value holds for this run even if save() fails.
    // `stored` must not be used past this point, as insert() may invalidate it.
    m_values.insert(key, Value { kind, std::move(data) });
    m_saved = save();
    return m_saved;
}

void Preferences::load()
{
    QFile file(m_path);
    if (!file.exists())
        return;
    if (!file.open(QIODevice::ReadOnly)) {
        qCWarning(lcPrefs) << "Cannot read preferences:" << file.errorString();
        return;
    }
    QJsonParseError parseError {};
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll(), &parseError);
    file.close();
    // After a failed parse the document is null and this is just an empty object; the check below
    // returns before it is used.
    const QJsonObject values = document.object().value(QLatin1String("values")).toObject();
    if (parseError.error != QJsonParseError::NoError || !document.isObject()) {
        const QString aside = m_path + QStringLiteral(".corrupt");
        // QFile::rename() won't replace an existing file, so an earlier ".corrupt" copy has to go
        // first; only the latest damaged file is kept.
        QFile::remove(aside);
        QFile::rename(m_path, aside);
        qCWarning(lcPrefs) << "Preferences file was damaged; set aside as" << aside;
        return;
    }
    for (auto it = values.constBegin(); it != values.constEnd(); ++it) {
        const QJsonObject entry = it->toObject();
        // An entry must hold exactly one tag. Entries of another shape, or whose value doesn't fit
        // the tag, are skipped one by one and the rest still load.
        if (entry.size() != 1)
            continue;
        const QString tag = entry.constBegin().key();
        const QJsonValue value = entry.constBegin().value();
        if (tag == QLatin1String(kString) && value.isString()) {
            m_values.insert(it.key(), { Kind::String, value.toString() });
        } else if (tag == QLatin1String(kBool) && value.isBool()) {
            m_values.insert(it.key(), { Kind::Bool, value.toBool() });
        } else if (tag == QLatin1String(kInt) && value.isString()) {
            bool ok = false;
            const qint64 number = value.toString().toLongLong(&ok);
            if (ok)
                m_values.insert(it.key(), { Kind::Int, number });
        } else if (tag == QLatin1String(kDouble) && value.isDouble()) {
            m_values.insert(it.key(), { Kind::Double, value.toDouble() });
        } else if (tag == QLatin1String(kStringList) && value.isArray()) {
            QStringList list;
            // An item that isn't a string becomes an empty one, so the list keeps its length.
            for (const QJsonValue &item : value.toArray())
                list.append(item.toString());
            m_values.insert(it.key(), { Kind::StringList, list });
        }
    }
}

// Being const, it can't record its outcome: the caller must assign the result to m_saved.
bool Preferences::save() const
{
    QJsonObject values;
    for (auto it = m_values.constBegin(); it != m_values.constEnd(); ++it) {
        QJsonObject entry;
        switch (it->kind) {
        case Kind::String:
            entry.insert(QLatin1String(kString), it->data.toString());
            break;
        case Kind::Bool:
            entry.insert(QLatin1String(kBool), it->data.toBool());
            break;
        case Kind::Int:
            entry.insert(QLatin1String(kInt), QString::number(it->data.toLongLong()));
            break;
        case Kind::Double:
            entry.insert(QLatin1String(kDouble), it->data.toDouble());
            break;
        case Kind::StringList:
            entry.insert(QLatin1String(kStringList), QJsonArray::fromStringList(it->data.toStringList()));
            break;
        case Kind::Absent:
            continue;
        }
        values.insert(it.key(), entry);
    }
    const QJsonObject root { { QStringLiteral("version"), 1 }, { QStringLiteral("values"), values } };

    // QSaveFile doesn't create folders, so this is needed when the folder isn't there yet; a
    // failure here shows up in open() below.
    QDir().mkpath(QFileInfo(m_path).absolutePath());
    QSaveFile file(m_path);
    if (!file.open(QIODevice::WriteOnly)) {
        qCWarning(lcPrefs) << "Cannot save preferences:" << file.errorString();
        return false;
    }
    // Set before the content is written, so the values don't sit in a file with wider permissions.
    file.setPermissions(kOwnerOnly);
    file.write(QJsonDocument(root).toJson(QJsonDocument::Compact));
    // commit() also fails if an earlier write() did, which is why that result isn't checked; the
    // old file is replaced only on success.
    if (!file.commit()) {
        qCWarning(lcPrefs) << "Cannot save preferences:" << file.errorString();
        return false;
    }
    return true;
}

} // namespace quenli::core
