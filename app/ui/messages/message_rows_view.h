#pragma once

#include "core/utc_time.h"

#include <QList>
#include <QScrollArea>

#include <optional>

class QLabel;
class QVBoxLayout;

namespace quenli::config {
class ThemeManager;
}

namespace quenli::ui::messages {

/// What one simple row shows of a message.
struct MessageRow {
    QString id;
    QString author;
    bool authorIsBot = false;
    QString time;
    /// Plain text; attachments as their file names on lines of their own.
    QString text;
    bool pinned = false;
};

/// A plain, scrolling column of message rows (avatar letter, name, time,
/// text), kept at the newest row. The simple stand-in for the message list.
class MessageRowsView final : public QScrollArea {
    Q_OBJECT
public:
    MessageRowsView(config::ThemeManager &theme, QWidget *parent = nullptr);

    void setRows(const QList<MessageRow> &rows, bool loading);
    /// Shown while there are no rows and nothing is loading.
    void setEmptyText(const QString &text);

private:
    QWidget *rowWidget(const MessageRow &row);

    config::ThemeManager &m_theme;
    QVBoxLayout *m_column;
    QLabel *m_placeholder;
    QString m_emptyText;
};

/// The text of a message row: the content, then one line per attachment.
template <class M> QString rowText(const M &message)
{
    QString text = message.content.value_or(QString());
    if (message.attachments) {
        for (const auto &attachment : *message.attachments) {
            if (!text.isEmpty())
                text += QLatin1Char('\n');
            text += QStringLiteral("Attachment: ") + attachment.filename;
        }
    }
    return text;
}

} // namespace quenli::ui::messages
