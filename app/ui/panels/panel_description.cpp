/*
 * Turns a panel's loosely typed JSON description into typed controls, or into one line of text
 * when it has no "widgets" array. panelContentFor() makes that choice and panelControlsFor() walks
 * the array, expanding lists in place and passing other entries to controlFor(). Fields that are
 * missing or of the wrong type fall back to defaults, and entries of unknown type are skipped, so
 * bad input shortens the panel rather than failing it. The functions at the end serve the display
 * of badges and sliders.
 */
#include "ui/panels/panel_description.h"

#include <QJsonDocument>

#include <algorithm>
#include <cmath>

namespace quenli::ui::panels {
namespace {

// The fallback replaces a missing key or a wrong type, not an empty string: a "size" of "" stays
// empty instead of becoming "md".
QString textOf(const QJsonObject &o, QLatin1String key, const QString &fallback = {})
{
    const QJsonValue v = o.value(key);
    return v.isString() ? v.toString() : fallback;
}

// Keeps "not given" apart from "given but empty"; PanelProgress, for one, reserves label space on
// that difference.
std::optional<QString> optionalTextOf(const QJsonObject &o, QLatin1String key)
{
    const QJsonValue v = o.value(key);
    return v.isString() ? std::optional<QString>(v.toString()) : std::nullopt;
}

// Just a JSON true counts; 1 and "true" both read as false.
bool flagOf(const QJsonObject &o, QLatin1String key)
{
    const QJsonValue v = o.value(key);
    return v.isBool() && v.toBool();
}

std::optional<double> numberOf(const QJsonObject &o, QLatin1String key)
{
    const QJsonValue v = o.value(key);
    // Non-finite numbers are refused because std::clamp() passes NaN straight through, and the
    // callers rely on their clamps.
    if (!v.isDouble() || !std::isfinite(v.toDouble()))
        return std::nullopt;
    return v.toDouble();
}

// Slider ends beyond this range lose the precision a 1000-step slider needs.
constexpr double kSliderLimit = 1e12;

double clampedEnd(double value)
{
    return std::clamp(value, -kSliderLimit, kSliderLimit);
}

void appendListItems(QList<PanelControl> &out, const QJsonObject &entry)
{
    // A missing or mistyped "items" converts to an empty array, so the list then adds nothing.
    const QJsonArray items = entry.value(QLatin1String("items")).toArray();
    for (const QJsonValue &item : items) {
        if (!item.isObject())
            continue;
        const QJsonObject o = item.toObject();
        PanelControl c;
        c.kind = PanelControlKind::ListItem;
        c.text = textOf(o, QLatin1String("title"));
        c.label = optionalTextOf(o, QLatin1String("subtitle"));
        c.icon = optionalTextOf(o, QLatin1String("icon"));
        const QJsonObject action = o.value(QLatin1String("action")).toObject();
        c.actionId = optionalTextOf(action, QLatin1String("id"));
        c.actionLabel = optionalTextOf(action, QLatin1String("label"));
        // An action needs both an id and a label. Half an action is cleared entirely, so readers
        // can test either field.
        if (!c.actionId || !c.actionLabel) {
            c.actionId.reset();
            c.actionLabel.reset();
        }
        out.append(std::move(c));
    }
}

std::optional<PanelControl> controlFor(const QJsonObject &o, const QString &type)
{
    PanelControl c;
    c.id = textOf(o, QLatin1String("id"));
    if (type == u"text") {
        c.kind = PanelControlKind::Text;
        c.text = textOf(o, QLatin1String("content"));
        c.muted = flagOf(o, QLatin1String("muted"));
        c.size = textOf(o, QLatin1String("size"), QStringLiteral("md"));
    } else if (type == u"section") {
        c.kind = PanelControlKind::Section;
        c.text = textOf(o, QLatin1String("label"));
    } else if (type == u"divider") {
        c.kind = PanelControlKind::Divider;
    } else if (type == u"badge") {
        c.kind = PanelControlKind::Badge;
        c.text = textOf(o, QLatin1String("label"));
        c.color = textOf(o, QLatin1String("color"), QStringLiteral("gray"));
    } else if (type == u"progress") {
        c.kind = PanelControlKind::Progress;
        c.value = std::clamp(numberOf(o, QLatin1String("value")).value_or(0.0), 0.0, 1.0);
        c.label = optionalTextOf(o, QLatin1String("label"));
    } else if (type == u"image") {
        c.kind = PanelControlKind::Image;
        c.text = textOf(o, QLatin1String("url"));
        // An image without an address is dropped, whereas the other known types still give a
        // control when their fields are missing.
        if (c.text.isEmpty())
            return std::nullopt;
        const double height = numberOf(o, QLatin1String("height")).value_or(120.0);
        // Clamping comes before the cast because converting a double outside the range of int is
        // undefined. A height of 0.5 becomes 1.
        c.height = int(std::clamp(height, 1.0, double(kMaxImageHeight)));
    } else if (type == u"button") {
        c.kind = PanelControlKind::Button;
        c.text = textOf(o, QLatin1String("label"));
        c.style = textOf(o, QLatin1String("style"), QStringLiteral("primary"));
    } else if (type == u"input") {
        c.kind = PanelControlKind::Input;
        c.label = optionalTextOf(o, QLatin1String("label"));
        c.placeholder = optionalTextOf(o, QLatin1String("placeholder"));
        c.multiline = flagOf(o, QLatin1String("multiline"));
    } else if (type == u"select") {
        c.kind = PanelControlKind::Select;
        c.label = optionalTextOf(o, QLatin1String("label"));
        const QJsonArray options = o.value(QLatin1String("options")).toArray();
        for (const QJsonValue &option : options) {
            if (option.isObject()) {
                const QJsonObject entry = option.toObject();
                // An option object lacking a value or label is kept with empty text; entries that
                // are not objects are skipped.
                c.options.append({ textOf(entry, QLatin1String("value")), textOf(entry, QLatin1String("label")) });
            }
        }
    } else if (type == u"slider") {
        c.kind = PanelControlKind::Slider;
        c.label = optionalTextOf(o, QLatin1String("label"));
        c.min = clampedEnd(numberOf(o, QLatin1String("min")).value_or(0.0));
        c.max = clampedEnd(numberOf(o, QLatin1String("max")).value_or(100.0));
        // The minimum must be set by now, as it is the default value: {"min": 5} alone gives 5 to
        // 100, standing at 5.
        c.value = clampedEnd(numberOf(o, QLatin1String("value")).value_or(c.min));
    } else {
        return std::nullopt;
    }
    return c;
}

} // namespace

QList<PanelControl> panelControlsFor(const QJsonArray &widgets)
{
    QList<PanelControl> controls;
    for (const QJsonValue &entry : widgets) {
        if (!entry.isObject())
            continue;
        const QJsonObject o = entry.toObject();
        const QJsonValue type = o.value(QLatin1String("type"));
        if (!type.isString())
            continue;
        if (type.toString() == u"list") {
            // A list makes no control of its own; three items become three consecutive controls at
            // the list's position.
            appendListItems(controls, o);
        } else if (std::optional<PanelControl> control = controlFor(o, type.toString())) {
            controls.append(std::move(*control));
        }
    }
    return controls;
}

PanelContent panelContentFor(const std::optional<QJsonObject> &description)
{
    PanelContent content;
    if (!description)
        return content;
    const QJsonValue widgets = description->value(QLatin1String("widgets"));
    // An empty array still counts as controls and gives an empty panel; a "widgets" of any other
    // type is printed in the text form like the other keys.
    if (widgets.isArray()) {
        content.kind = PanelContent::Kind::Controls;
        content.controls = panelControlsFor(widgets.toArray());
        return content;
    }
    content.kind = PanelContent::Kind::TextForm;
    QStringList parts;
    // QJsonObject iterates in key order, not in the order sent, and strings are shown unquoted:
    // {"b": true, "a": "x"} becomes {a: x, b: true}.
    for (auto it = description->begin(); it != description->end(); ++it) {
        const QJsonValue v = it.value();
        QString shown;
        if (v.isString())
            shown = v.toString();
        else if (v.isObject())
            shown = QString::fromUtf8(QJsonDocument(v.toObject()).toJson(QJsonDocument::Compact));
        else if (v.isArray())
            shown = QString::fromUtf8(QJsonDocument(v.toArray()).toJson(QJsonDocument::Compact));
        else if (v.isBool())
            shown = v.toBool() ? QStringLiteral("true") : QStringLiteral("false");
        else if (v.isDouble())
            shown = QString::number(v.toDouble());
        else
            shown = QStringLiteral("null");
        parts.append(it.key() + QStringLiteral(": ") + shown);
    }
    content.textForm = u'{' + parts.join(QStringLiteral(", ")) + u'}';
    return content;
}

QRgb panelBadgeColor(const QString &name)
{
    if (name == u"green")
        return 0xFF57F287;
    if (name == u"red")
        return 0xFFED4245;
    if (name == u"blue")
        return 0xFF5865F2;
    if (name == u"yellow")
        return 0xFFFEE75C;
    // Reached by "gray", controlFor()'s default, and by any unknown name.
    return 0xFF99AAB5;
}

QString panelSliderValueText(double value)
{
    // Halves round away from zero, so 2.5 reads "3" and -2.5 reads "-3". The 'f' format below
    // keeps large values out of exponent notation.
    const double rounded = std::round(value);
    // -0.4 rounds to a negative zero, which reads "-0".
    return QString::number(rounded == 0 ? 0.0 : rounded, 'f', 0);
}

double panelSliderValue(const PanelControl &slider, const QJsonObject &values)
{
    // Values are looked up by control id; a missing, non-numeric or non-finite entry falls back to
    // the value in the description.
    const QJsonValue stored = values.value(slider.id);
    return stored.isDouble() && std::isfinite(stored.toDouble()) ? stored.toDouble() : slider.value;
}

bool panelSliderUsable(const PanelControl &slider)
{
    // Equal or reversed ends leave no range to slide over. Clamping can also make ends equal: 2e12
    // and 3e12 both become 1e12.
    return slider.min < slider.max;
}

} // namespace quenli::ui::panels
