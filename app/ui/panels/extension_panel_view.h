#pragma once

#include "flows/panel_events.h"
#include "ui/panels/panel_description.h"

#include <QCoroTask>
#include <QJsonObject>
#include <QWidget>

#include <functional>

class QLabel;
class QStackedWidget;

namespace quenli::config {
class ThemeManager;
}

namespace quenli::core {
class ErrorZone;
}

namespace quenli::ui::kit {
class NetworkImageCache;
}

namespace quenli::ui::panels {

class PanelRenderer;

struct ExtensionPanelActions {
    /// Sends an event to the shown extension; false when nothing was sent
    /// (nobody signed in). Throws when the backend refuses it.
    std::function<QCoro::Task<bool>(flows::PanelEvent event)> sendEvent;
};

/// One extension's panel beside the member list: "No content yet", the
/// rendered controls or the description's text form. It keeps what the
/// user typed, picked or dragged in its values, which belong to the shown
/// extension: showing another extension starts with none.
class ExtensionPanelView final : public QWidget {
    Q_OBJECT
public:
    ExtensionPanelView(config::ThemeManager &theme, core::ErrorZone &zone, kit::NetworkImageCache *images,
        ExtensionPanelActions actions, QWidget *parent = nullptr);

    /// The extension whose panel shows; its values are cleared when it changes.
    void setExtension(const QString &extensionId);
    const QString &extensionId() const { return m_extensionId; }
    void setContent(const PanelContent &content);
    const QJsonObject &values() const { return m_values; }
    PanelRenderer *renderer() const { return m_renderer; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void rerender();
    [[nodiscard]] QCoro::Task<> send(flows::PanelEvent event, bool reportFailure);

    config::ThemeManager &m_theme;
    core::ErrorZone &m_zone;
    ExtensionPanelActions m_actions;
    QString m_extensionId;
    PanelContent m_content;
    QJsonObject m_values;
    QStackedWidget *m_pages;
    QWidget *m_empty;
    PanelRenderer *m_renderer;
    QLabel *m_textForm;
};

} // namespace quenli::ui::panels
