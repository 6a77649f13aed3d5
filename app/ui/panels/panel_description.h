#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QRgb>
#include <QString>

#include <optional>

namespace quenli::ui::panels {

/// The controls an extension's panel description may hold.
enum class PanelControlKind { Text, Section, Divider, Badge, Progress, Image, Button, Input, Select, Slider, ListItem };

struct PanelOption {
    QString value;
    QString label;
    bool operator==(const PanelOption &) const = default;
};

/// One control of a panel, read from an extension's description: every key
/// checked by kind (a wrong kind reads as absent) and numbers clamped, so a
/// renderer can show it without further checks. Which fields a kind uses:
/// - Text: `text` (content), `size` ("sm", "md", "lg"), `muted`
/// - Section: `text` (label); Badge: `text` (label), `color`
/// - Progress: `value` (0 … 1), `label`
/// - Image: `text` (address, never empty), `height` (1 … kMaxImageHeight)
/// - Button: `id`, `text` (label), `style`
/// - Input: `id`, `label`, `placeholder`, `multiline`
/// - Select: `id`, `label`, `options`
/// - Slider: `id`, `label`, `min`, `max`, `value` (the description's start value)
/// - ListItem: `text` (title), `label` (subtitle), `icon`, `actionId`, `actionLabel`
struct PanelControl {
    PanelControlKind kind = PanelControlKind::Text;
    QString id;
    QString text;
    std::optional<QString> label;
    std::optional<QString> placeholder;
    std::optional<QString> icon;
    QString size;
    QString color;
    QString style;
    bool muted = false;
    bool multiline = false;
    double value = 0;
    double min = 0;
    double max = 100;
    int height = 120;
    QList<PanelOption> options;
    /// A list item's action button, shown only when both are present.
    std::optional<QString> actionId;
    std::optional<QString> actionLabel;

    bool operator==(const PanelControl &) const = default;
};

inline constexpr int kMaxImageHeight = 2000;

/// The controls of a "widgets" list, in order; entries that are not
/// objects, have no or an unknown "type", and images without an address are
/// skipped. A "list" gives one control per item object.
QList<PanelControl> panelControlsFor(const QJsonArray &widgets);

/// What a description shows.
struct PanelContent {
    enum class Kind { Empty, Controls, TextForm };
    Kind kind = Kind::Empty;
    QList<PanelControl> controls;
    /// For a description without a "widgets" list: `{key: value, …}`.
    QString textForm;
    bool operator==(const PanelContent &) const = default;
};

PanelContent panelContentFor(const std::optional<QJsonObject> &description);

/// A badge's colour by its exact name.
QRgb panelBadgeColor(const QString &name);
/// `value` rounded to the nearest integer, halves away from zero, as text.
QString panelSliderValueText(double value);
/// The slider's current value: the number stored under its id, else its start value.
double panelSliderValue(const PanelControl &slider, const QJsonObject &values);
/// Whether a slider can move at all (a range with min below max).
bool panelSliderUsable(const PanelControl &slider);

} // namespace quenli::ui::panels
