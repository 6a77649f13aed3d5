#pragma once

#include "ui/panels/panel_description.h"

#include <QJsonObject>
#include <QWidget>

#include <functional>

class QVBoxLayout;

namespace quenli::config {
class ThemeManager;
}

namespace quenli::ui::kit {
class NetworkImageCache;
}

namespace quenli::ui::panels {

/// What a rendered panel reports. `values` is a copy of the panel's values
/// at that moment, holding the new value under the control's id for inputs
/// and selects.
struct PanelCallbacks {
    std::function<void(const QString &id, const QJsonObject &values)> onButtonTap;
    std::function<void(const QString &id, const QString &text, const QJsonObject &values)> onInputSubmit;
    std::function<void(const QString &id, const QString &value, const QJsonObject &values)> onSelectChange;
    /// A value the user gave (an input's text, an option's value, a slider's
    /// position) to be stored in the values map.
    std::function<void(const QString &id, const QJsonValue &value)> onValueChanged;
};

/// A column of an extension's panel controls. Rendering again reuses the
/// widget of each control that keeps its place, kind and id, and changes
/// only what differs, so a field being typed in keeps its caret and focus.
class PanelRenderer final : public QWidget {
    Q_OBJECT
public:
    PanelRenderer(config::ThemeManager &theme, kit::NetworkImageCache *images, PanelCallbacks callbacks,
        QWidget *parent = nullptr);

    void render(const QList<PanelControl> &controls, const QJsonObject &values);
    /// The widget of each control, in order.
    QList<QWidget *> controlWidgets() const;

private:
    /// A control's widget is reused for a control of the same kind, id and field form.
    struct Entry {
        PanelControlKind kind;
        QString id;
        bool multiline;
        QWidget *widget;
    };

    QWidget *create(const PanelControl &control);
    void update(QWidget *widget, const PanelControl &control);
    QJsonObject valuesWith(const QString &id, const QJsonValue &value) const;

    config::ThemeManager &m_theme;
    kit::NetworkImageCache *m_images;
    PanelCallbacks m_callbacks;
    QVBoxLayout *m_column;
    QList<Entry> m_entries;
    QList<PanelControl> m_controls;
    QJsonObject m_values;
    /// Set while the renderer itself changes a control, whose signals are then not the user's.
    bool m_applying = false;
};

} // namespace quenli::ui::panels
