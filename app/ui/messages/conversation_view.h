#pragma once

#include "ui/messages/message_list_view.h"

#include <QString>
#include <QWidget>

class QLabel;
class QStackedLayout;

namespace quenli::config {
class ThemeManager;
}

namespace quenli::ui::messages {

class MessageListModel;

/// What a conversation's area shows: a hint, a progress ring, the empty
/// conversation's welcome or the list.
struct ConversationScreenModel {
    enum class State { NoSelection, Loading, Empty, Messages };
    State state = State::NoSelection;
    /// The hint (NoSelection) or the welcome line (Empty).
    QString title;
    /// The line under the welcome.
    QString subtitle;
    /// The large faded mark above the welcome: a channel's tag, a chat bubble's outline.
    enum class Mark { None, Tag, ChatBubble };
    Mark mark = Mark::None;

    bool operator==(const ConversationScreenModel &) const = default;
};

struct ChannelScreenInputs {
    bool selected = false;
    /// The holder holds the selected channel's messages.
    bool current = false;
    bool loading = false;
    qsizetype messages = 0;
    QString channelName;
};
ConversationScreenModel channelScreenFor(const ChannelScreenInputs &inputs);

struct DmScreenInputs {
    bool selected = false;
    bool current = false;
    bool loading = false;
    qsizetype messages = 0;
    /// The friend's display name from the user cache, if cached.
    std::optional<QString> friendName;
};
ConversationScreenModel dmScreenFor(const DmScreenInputs &inputs);

/// The message area of one kind of conversation: its list over `model`
/// (which it takes), or the state texts.
class ConversationView final : public QWidget {
    Q_OBJECT
public:
    ConversationView(
        config::ThemeManager &theme, MessageListModel *model, MessageListActions actions, QWidget *parent = nullptr);

    void setScreen(const ConversationScreenModel &screen);
    const ConversationScreenModel &screen() const { return m_screen; }
    MessageListView *list() const { return m_list; }
    MessageListModel *model() const { return m_model; }

private:
    config::ThemeManager &m_theme;
    MessageListModel *m_model;
    MessageListView *m_list;
    QStackedLayout *m_pages;
    QWidget *m_statePage;
    QLabel *m_icon;
    QLabel *m_title;
    QLabel *m_subtitle;
    QWidget *m_busy;
    /// The mark's pixmap is made for the theme it was drawn in.
    void showMark();
    ConversationScreenModel m_screen;
};

} // namespace quenli::ui::messages
