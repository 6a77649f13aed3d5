#pragma once

#include <QHash>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <optional>

namespace quenli::core {

/// The user's local preferences: one JSON file, rewritten atomically on every
/// change so an interrupted save leaves the previous file whole. The file is
/// readable by its owner only. Values keep their kind across restarts.
class Preferences {
public:
    enum class Kind { Absent, String, Bool, Int, Double, StringList };

    /// Loads `filePath` if it exists. A damaged file is set aside as
    /// "<file>.corrupt" and the store starts empty.
    explicit Preferences(QString filePath);

    /// "preferences.json" in the user's application data folder.
    static QString defaultFilePath();

    const QString &filePath() const { return m_path; }
    QStringList keys() const { return m_values.keys(); }
    bool contains(const QString &key) const { return m_values.contains(key); }
    Kind kind(const QString &key) const;

    // Absent or of another kind gives nullopt; kind() tells the two apart.
    std::optional<QString> getString(const QString &key) const;
    std::optional<bool> getBool(const QString &key) const;
    std::optional<qint64> getInt(const QString &key) const;
    std::optional<double> getDouble(const QString &key) const;
    std::optional<QStringList> getStringList(const QString &key) const;

    // Each change is saved at once; false when the file could not be written
    // (the value is still held for this run).
    bool setString(const QString &key, const QString &value);
    bool setBool(const QString &key, bool value);
    bool setInt(const QString &key, qint64 value);
    bool setDouble(const QString &key, double value);
    bool setStringList(const QString &key, const QStringList &value);
    bool remove(const QString &key);

private:
    struct Value {
        Kind kind = Kind::Absent;
        QVariant data;
    };
    bool set(const QString &key, Kind kind, QVariant data);
    void load();
    bool save() const;

    QString m_path;
    QHash<QString, Value> m_values;
    /// Whether the file holds what m_values does.
    bool m_saved = true;
};

} // namespace quenli::core
