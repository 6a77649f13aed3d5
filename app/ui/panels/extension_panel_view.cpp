/*
 * Shows one extension's panel as one of three stacked pages and carries the user's input back out
 * as events. setExtension and setContent change the held state and call rerender, which picks the
 * page and feeds the renderer. The rendered controls answer through callbacks: a changed value is
 * stored in m_values and drawn again, while button taps, select changes and submitted inputs leave
 * through send. m_values ties the two directions together, since it outlives a change of content
 * but not a change of extension.
 */
#include "ui/panels/extension_panel_view.h"

#include "config/theme_manager.h"
#include "core/error_zone.h"
#include "ui/kit/nav_glyphs.h"
#include "ui/kit/snack_bar_host.h"
#include "ui/panels/panel_renderer.h"

#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace quenli::ui::panels {
namespace {

/// The outlined extension mark above "No content yet".
class EmptyMark final : public QWidget {
public:
    EmptyMark(config::ThemeManager &theme, QWidget *parent)
        : QWidget(parent)
        , m_theme(theme)
    {
        setFixedSize(40, 40);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        kit::paintNavGlyph(p, kit::NavGlyph::Extension, QRectF(rect()),
            config::withOpacity(m_theme.current().extension.mutedForeground, 0.4));
    }

private:
    config::ThemeManager &m_theme;
};

QLabel *mutedLabel(config::ThemeManager &theme, const QString &text, int pixels, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    // Plain text shows tags literally; by default QLabel would detect markup and render it. The
    // text form of a panel description passes through this label type too.
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    QFont f = label->font();
    f.setPixelSize(pixels);
    label->setFont(f);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, theme.current().extension.mutedForeground);
    label->setPalette(palette);
    return label;
}

} // namespace

ExtensionPanelView::ExtensionPanelView(config::ThemeManager &theme, core::ErrorZone &zone,
    kit::NetworkImageCache *images, ExtensionPanelActions actions, QWidget *parent)
    : QWidget(parent)
    , m_theme(theme)
    , m_zone(zone)
    , m_actions(std::move(actions))
    , m_pages(new QStackedWidget(this))
{
    setObjectName(QStringLiteral("extensionPanel"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_pages);

    m_empty = new QWidget(m_pages);
    m_empty->setObjectName(QStringLiteral("extensionPanel.empty"));
    auto *emptyColumn = new QVBoxLayout(m_empty);
    emptyColumn->addStretch(1);
    emptyColumn->addWidget(new EmptyMark(theme, m_empty), 0, Qt::AlignHCenter);
    auto *emptyText = mutedLabel(theme, QStringLiteral("No content yet"), 13, m_empty);
    emptyText->setAlignment(Qt::AlignHCenter);
    emptyColumn->addWidget(emptyText);
    emptyColumn->addStretch(1);
    m_pages->addWidget(m_empty);

    // The callbacks capture this without a guard. The renderer holding them ends up inside this
    // view's scroll area and is destroyed along with the view.
    PanelCallbacks callbacks;
    callbacks.onValueChanged = [this](const QString &id, const QJsonValue &value) {
        // The value is stored before the redraw, because rerender hands m_values to the renderer;
        // a later value for the same id replaces the earlier one.
        m_values.insert(id, value);
        rerender();
    };
    // Only button taps ask for a failure message. Select changes and input submits pass false, so
    // their errors end quietly in send.
    callbacks.onButtonTap = [this](const QString &id, const QJsonObject &values) {
        core::detach(m_zone, send({ flows::PanelEvent::Kind::ButtonClick, id, {}, values }, true));
    };
    callbacks.onSelectChange = [this](const QString &id, const QString &value, const QJsonObject &values) {
        core::detach(m_zone, send({ flows::PanelEvent::Kind::SelectChange, id, value, values }, false));
    };
    callbacks.onInputSubmit = [this](const QString &id, const QString &text, const QJsonObject &values) {
        core::detach(m_zone, send({ flows::PanelEvent::Kind::InputSubmit, id, text, values }, false));
    };
    auto *scroll = new QScrollArea(m_pages);
    scroll->setObjectName(QStringLiteral("extensionPanel.controls"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_renderer = new PanelRenderer(theme, images, std::move(callbacks));
    // The scroll area takes ownership here, which is why the renderer was created without a
    // parent.
    scroll->setWidget(m_renderer);
    // The panel's own background shows through the column.
    scroll->viewport()->setAutoFillBackground(false);
    // This has to follow setWidget, which switches the widget's background filling on.
    m_renderer->setAutoFillBackground(false);
    // The scroll area must stay the second page added, because rerender selects it by index 1.
    m_pages->addWidget(scroll);

    m_textForm = mutedLabel(theme, {}, 11, m_pages);
    m_textForm->setObjectName(QStringLiteral("extensionPanel.text"));
    m_textForm->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_textForm->setMargin(12);
    m_textForm->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_pages->addWidget(m_textForm);
}

void ExtensionPanelView::paintEvent(QPaintEvent *)
{
    QPainter(this).fillRect(rect(), m_theme.current().extension.panelBackground);
}

void ExtensionPanelView::setExtension(const QString &extensionId)
{
    // Setting the same extension again keeps what the user has typed.
    if (extensionId == m_extensionId)
        return;
    m_extensionId = extensionId;
    // Values typed for one extension never reach another's webhook.
    m_values = {};
    // The content held so far is drawn again, now without values, until setContent brings a
    // different one.
    rerender();
}

void ExtensionPanelView::setContent(const PanelContent &content)
{
    // Equal content is not rendered again, so repeated calls leave the current controls alone.
    if (content == m_content)
        return;
    m_content = content;
    rerender();
}

void ExtensionPanelView::rerender()
{
    switch (m_content.kind) {
    case PanelContent::Kind::Empty:
        // The renderer gets an empty control list although its page is about to be hidden, so
        // controls from earlier content do not linger there. The text form does the same.
        m_renderer->render({}, m_values);
        m_pages->setCurrentWidget(m_empty);
        break;
    case PanelContent::Kind::Controls:
        m_renderer->render(m_content.controls, m_values);
        m_pages->setCurrentIndex(1);
        break;
    case PanelContent::Kind::TextForm:
        m_renderer->render({}, m_values);
        m_textForm->setText(m_content.textForm);
        m_pages->setCurrentWidget(m_textForm);
        break;
    }
}

// Takes the event by value, so it lives in the coroutine's own frame while the send is suspended.
// The bool result is dropped: false means nothing was sent and is not reported as a failure.
QCoro::Task<> ExtensionPanelView::send(flows::PanelEvent event, bool reportFailure)
{
    if (!m_actions.sendEvent)
        co_return;
    // The view may be destroyed during the await, so code after it goes through this guarded
    // pointer and touches no members.
    QPointer<ExtensionPanelView> self(this);
    try {
        QCoro::Task<bool> sending = m_actions.sendEvent(std::move(event));
        co_await std::move(sending);
    } catch (...) {
        if (reportFailure && self)
            kit::showQuenliSnackBar(self, QStringLiteral("Failed to send action"));
    }
}

} // namespace quenli::ui::panels
