/*
 * Turns launch at log-in on and off by writing, checking and removing a desktop entry file.
 * setup() must come first: without a name the other operations return false. No state is cached,
 * so the file itself decides whether the entry is on. execLine() serves both the writing and the
 * check, which compare as plain text, so a change to its quoting makes entries already on disk
 * count as off.
 */
#include "platform/linux/xdg_autostart.h"

#include "core/logging.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <QStandardPaths>

namespace quenli::platform::linuxos {
namespace {

QString quoteArgument(const QString &arg)
{
    QString quoted;
    quoted.reserve(arg.size() + 2);
    quoted += QLatin1Char('"');
    for (const QChar c : arg) {
        // Inside double quotes an Exec value needs a backslash before these four characters.
        if (c == QLatin1Char('"') || c == QLatin1Char('`') || c == QLatin1Char('$') || c == QLatin1Char('\\'))
            quoted += QLatin1Char('\\');
        // A lone percent sign would start a field code such as %f, so it is doubled.
        if (c == QLatin1Char('%'))
            quoted += QLatin1Char('%');
        quoted += c;
    }
    quoted += QLatin1Char('"');
    return quoted;
}

// The key file's own escapes for a string value.
QString escapeValue(const QString &value)
{
    // Applied after the quoting, as a reader undoes this layer first: the path /opt/a$b is quoted
    // as "/opt/a\$b" and stored as "/opt/a\\$b".
    QString out;
    for (const QChar c : value) {
        if (c == QLatin1Char('\\'))
            out += QStringLiteral("\\\\");
        else if (c == QLatin1Char('\n'))
            out += QStringLiteral("\\n");
        else if (c == QLatin1Char('\t'))
            out += QStringLiteral("\\t");
        else if (c == QLatin1Char('\r'))
            out += QStringLiteral("\\r");
        else
            out += c;
    }
    return out;
}

} // namespace

XdgAutostart::XdgAutostart(QString autostartDir)
    : m_dir(std::move(autostartDir))
{
}

QString XdgAutostart::defaultDir()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + QStringLiteral("/autostart");
}

void XdgAutostart::setup(const QString &appName, const QString &appPath, const QStringList &args)
{
    m_name = appName;
    m_path = appPath;
    m_args = args;
}

QString XdgAutostart::execLine(const QString &program, const QStringList &args)
{
    QStringList parts { quoteArgument(program) };
    for (const QString &arg : args)
        parts.append(quoteArgument(arg));
    return escapeValue(parts.join(QLatin1Char(' ')));
}

QString XdgAutostart::entryPath() const
{
    // Lower-cased, so names that differ only in case share one entry.
    return m_dir + QLatin1Char('/') + m_name.toLower() + QStringLiteral(".desktop");
}

bool XdgAutostart::isEnabled() const
{
    if (m_name.isEmpty())
        return false;
    QFile file(entryPath());
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return false;
    bool inEntry = false;
    bool execMatches = false;
    const QString expectedExec = execLine(m_path, m_args);
    while (!file.atEnd()) {
        const QString line = QString::fromUtf8(file.readLine()).trimmed();
        if (line.startsWith(QLatin1Char('['))) {
            // Other groups, such as desktop actions, may have an Exec key of their own, which must
            // not count.
            inEntry = line == QLatin1String("[Desktop Entry]");
            continue;
        }
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        if (!inEntry || eq < 0)
            continue;
        const QString key = line.left(eq).trimmed();
        const QString value = line.mid(eq + 1).trimmed();
        // Compared in escaped form, just as enable() writes it. The loop goes on, since a later
        // key can still switch the entry off.
        if (key == QLatin1String("Exec"))
            execMatches = value == expectedExec;
        else if (key == QLatin1String("Hidden") && value == QLatin1String("true"))
            return false;
        else if (key == QLatin1String("X-GNOME-Autostart-enabled") && value == QLatin1String("false"))
            return false;
    }
    return execMatches;
}

bool XdgAutostart::enable()
{
    if (m_name.isEmpty() || !QDir().mkpath(m_dir))
        return false;
    QSaveFile file(entryPath());
    if (!file.open(QIODevice::WriteOnly | QIODevice::Text))
        return false;
    // Both values go into one arg() call, so a "%1" within the name or path is not taken for a
    // placeholder.
    const QString entry = QStringLiteral("[Desktop Entry]\nType=Application\nName=%1\nExec=%2\n"
                                         "X-GNOME-Autostart-enabled=true\n")
                              .arg(escapeValue(m_name), execLine(m_path, m_args));
    file.write(entry.toUtf8());
    // The old entry is replaced only here, and a failed write makes the commit fail and leaves it
    // intact.
    return file.commit();
}

bool XdgAutostart::disable()
{
    if (m_name.isEmpty())
        return false;
    QFile file(entryPath());
    // An entry that is already absent counts as success.
    return !file.exists() || file.remove();
}

} // namespace quenli::platform::linuxos
