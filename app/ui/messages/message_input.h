#pragma once

#include "ui/panels/panel_deps.h"

#include <QCoroTask>
#include <QWidget>

class QLabel;
class QLineEdit;

namespace quenli::ui::messages {

/// The simple composer of the open text channel: one line of text, sent on
/// Enter through the message service; the real-time feed brings the message
/// into the list. A failed send puts the text back and says why.
class MessageInput final : public QWidget {
    Q_OBJECT
public:
    MessageInput(panels::PanelDeps deps, QString channelId, QString channelName, QWidget *parent = nullptr);

    QLineEdit *field() const { return m_field; }

private:
    void submit();
    [[nodiscard]] QCoro::Task<> send(QString text);
    void showAllowed(bool allowed);

    panels::PanelDeps m_deps;
    QString m_channelId;
    QString m_placeholder;
    QLineEdit *m_field;
    QLabel *m_error;
    bool m_sending = false;
};

/// The simple composer of the open direct-message conversation.
class DmMessageInput final : public QWidget {
    Q_OBJECT
public:
    DmMessageInput(panels::PanelDeps deps, QString friendId, QWidget *parent = nullptr);

    QLineEdit *field() const { return m_field; }

private:
    void submit();
    [[nodiscard]] QCoro::Task<> send(QString text);

    panels::PanelDeps m_deps;
    QString m_friendId;
    QLineEdit *m_field;
    QLabel *m_error;
    bool m_sending = false;
};

/// The longest message text a composer takes.
inline constexpr int kMessageMaxLength = 2500;

} // namespace quenli::ui::messages
