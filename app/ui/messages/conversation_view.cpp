/*
 * Decides what a conversation's area displays and switches between the message list and a page of
 * state texts. channelScreenFor and dmScreenFor turn a snapshot of inputs into a
 * ConversationScreenModel without touching a widget, and ConversationView::setScreen applies such
 * a model. The view keeps the last applied model in m_screen, both to skip repeats and to redraw
 * the mark when the theme changes. It does not watch the inputs itself, so a change shows only
 * once a new model is passed to setScreen.
 */
#include "ui/messages/conversation_view.h"

#include "config/theme_manager.h"
#include "ui/kit/nav_glyphs.h"
#include "ui/kit/spinner.h"
#include "ui/messages/message_list_model.h"

#include <QLabel>
#include <QStackedLayout>
#include <QVBoxLayout>

namespace quenli::ui::messages {

namespace {

ConversationScreenModel hint(const QString &text)
{
    return { ConversationScreenModel::State::NoSelection, text, {}, ConversationScreenModel::Mark::None };
}

// Carries no texts, so two loading screens compare equal and setScreen ignores the repeat.
ConversationScreenModel loading()
{
    return { ConversationScreenModel::State::Loading, {}, {}, ConversationScreenModel::Mark::None };
}

ConversationScreenModel messages()
{
    return { ConversationScreenModel::State::Messages, {}, {}, ConversationScreenModel::Mark::None };
}

// Plain text format matters because channel and friend names reach these labels: a name containing
// markup is shown literally instead of being rendered.
QLabel *plainLabel(QWidget *parent, const QString &name, int pixelSize, QFont::Weight weight)
{
    auto *label = new QLabel(parent);
    label->setObjectName(name);
    label->setTextFormat(Qt::PlainText);
    label->setAlignment(Qt::AlignCenter);
    label->setWordWrap(true);
    QFont font = label->font();
    font.setPixelSize(pixelSize);
    font.setWeight(weight);
    label->setFont(font);
    return label;
}

} // namespace

// The order of the tests is the rule. While the holder is not on the selected channel, the message
// count belongs to something else, so it is read only after the current and loading tests. A
// selected, current, idle channel "general" with 0 messages gives "Welcome to #general".
ConversationScreenModel channelScreenFor(const ChannelScreenInputs &inputs)
{
    if (!inputs.selected)
        return hint(QStringLiteral("Select a channel"));
    if (!inputs.current || inputs.loading)
        return loading();
    if (inputs.messages == 0)
        return { ConversationScreenModel::State::Empty, QStringLiteral("Welcome to #") + inputs.channelName,
            QStringLiteral("This is the start of the conversation."), ConversationScreenModel::Mark::Tag };
    return messages();
}

// Same order of tests as channelScreenFor. An uncached friend name falls back to "friend", and the
// subtitle stays empty, which setScreen uses to pick the title size.
ConversationScreenModel dmScreenFor(const DmScreenInputs &inputs)
{
    if (!inputs.selected)
        return hint(QStringLiteral("Select a friend to start messaging"));
    if (!inputs.current || inputs.loading)
        return loading();
    if (inputs.messages == 0)
        return { ConversationScreenModel::State::Empty,
            QStringLiteral("Start of your conversation with ") + inputs.friendName.value_or(QStringLiteral("friend")),
            {}, ConversationScreenModel::Mark::ChatBubble };
    return messages();
}

ConversationView::ConversationView(
    config::ThemeManager &theme, MessageListModel *model, MessageListActions actions, QWidget *parent)
    : QWidget(parent)
    , m_theme(theme)
    , m_model(model)
{
    // Takes ownership: the model is deleted with this view.
    m_model->setParent(this);
    m_pages = new QStackedLayout(this);
    m_pages->setContentsMargins(0, 0, 0, 0);
    m_list = new MessageListView(theme, std::move(actions), this);
    m_list->setMessageModel(m_model);
    m_statePage = new QWidget(this);
    auto *column = new QVBoxLayout(m_statePage);
    column->addStretch(1);
    m_icon = plainLabel(m_statePage, QStringLiteral("messages.emptyIcon"), 64, QFont::Bold);
    m_title = plainLabel(m_statePage, QStringLiteral("messages.placeholder"), 14, QFont::Normal);
    m_subtitle = plainLabel(m_statePage, QStringLiteral("messages.emptySubtitle"), 13, QFont::Normal);
    auto *busy = new kit::Spinner(theme, m_statePage);
    busy->setObjectName(QStringLiteral("messages.loading"));
    busy->setRing(24, 2);
    m_busy = busy;
    column->addWidget(m_icon);
    column->addWidget(m_title);
    column->addWidget(m_subtitle);
    column->addWidget(m_busy, 0, Qt::AlignHCenter);
    column->addStretch(1);
    m_pages->addWidget(m_statePage);
    m_pages->addWidget(m_list);
    // Also calls showMark, because the chat bubble is a pixmap with its colour baked in and does
    // not follow the label's palette.
    auto recolour = [this] {
        const auto &current = m_theme.current();
        for (QLabel *label : { m_title, m_subtitle }) {
            QPalette palette = label->palette();
            palette.setColor(QPalette::WindowText, current.extension.mutedForeground);
            label->setPalette(palette);
        }
        QPalette faded = m_icon->palette();
        faded.setColor(QPalette::WindowText, config::withOpacity(current.extension.mutedForeground, 0.3));
        m_icon->setPalette(faded);
        showMark();
    };
    recolour();
    connect(&m_theme, &config::ThemeManager::themeChanged, this, recolour);
    // setScreen returns early when the model is unchanged, and {} equals the initial m_screen.
    // Starting from another state makes the first call really set up the page and the
    // visibilities.
    m_screen.state = ConversationScreenModel::State::Messages;
    setScreen({});
}

void ConversationView::setScreen(const ConversationScreenModel &screen)
{
    if (screen == m_screen)
        return;
    m_screen = screen;
    using State = ConversationScreenModel::State;
    if (screen.state == State::Messages) {
        m_pages->setCurrentWidget(m_list);
        return;
    }
    m_pages->setCurrentWidget(m_statePage);
    m_busy->setVisible(screen.state == State::Loading);
    m_icon->setVisible(screen.state == State::Empty);
    showMark();
    m_title->setVisible(!screen.title.isEmpty());
    m_title->setText(screen.title);
    QFont titleFont = m_title->font();
    // An Empty title is 18 pixels above a subtitle (channels) and 16 when it stands alone (direct
    // messages); hints use 14.
    titleFont.setPixelSize(screen.state == State::Empty ? (screen.subtitle.isEmpty() ? 16 : 18) : 14);
    titleFont.setWeight(screen.state == State::Empty ? QFont::Bold : QFont::Normal);
    m_title->setFont(titleFont);
    m_subtitle->setVisible(!screen.subtitle.isEmpty());
    m_subtitle->setText(screen.subtitle);
}

void ConversationView::showMark()
{
    using Mark = ConversationScreenModel::Mark;
    // Reads m_screen, so setScreen must store the new model before calling this.
    switch (m_screen.mark) {
    case Mark::None:
        m_icon->clear();
        break;
    case Mark::Tag:
        m_icon->setText(QStringLiteral("#"));
        break;
    case Mark::ChatBubble: {
        constexpr int kSide = 64;
        const QColor faded = config::withOpacity(m_theme.current().extension.mutedForeground, 0.3);
        m_icon->setPixmap(kit::navGlyphIcon(kit::NavGlyph::SpeechBubble, faded, kSide).pixmap(kSide, kSide));
        break;
    }
    }
}

} // namespace quenli::ui::messages
