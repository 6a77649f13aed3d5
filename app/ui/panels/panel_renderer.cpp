/*
 * Turns a list of panel controls and a map of stored values into a column of live widgets.
 * render() compares the new list with m_entries place by place, has create() build a widget where
 * kind, id or field form differ, and has update() write the content into it, whether new or kept.
 * What the user does travels the other way, from a widget's signal through a lambda to a callback;
 * m_values changes only when render() is next called with new values. Change signals caused by
 * update() itself are held back by m_applying.
 */
#include "ui/panels/panel_renderer.h"

#include "config/theme_manager.h"
#include "ui/kit/wheel_guard.h"
#include "ui/panels/panel_controls.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSlider>
#include <QVBoxLayout>

#include <algorithm>

namespace quenli::ui::panels {
namespace {

// QSlider holds whole numbers, so a slider's real range is laid over positions 0 to 1000. One step
// is a thousandth of the range, for example 0.05 for 0 to 50.
constexpr int kSliderSteps = 1000;

// Object names for the outer widget of each control, set at the end of create(). With no default
// case, a compiler that checks switches over enums can report a kind added without a name.
QString nameOf(PanelControlKind kind)
{
    switch (kind) {
    case PanelControlKind::Text:
        return QStringLiteral("panel.text");
    case PanelControlKind::Section:
        return QStringLiteral("panel.section");
    case PanelControlKind::Divider:
        return QStringLiteral("panel.divider");
    case PanelControlKind::Badge:
        return QStringLiteral("panel.badge");
    case PanelControlKind::Progress:
        return QStringLiteral("panel.progress");
    case PanelControlKind::Image:
        return QStringLiteral("panel.image");
    case PanelControlKind::Button:
        return QStringLiteral("panel.button");
    case PanelControlKind::Input:
        return QStringLiteral("panel.input");
    case PanelControlKind::Select:
        return QStringLiteral("panel.select");
    case PanelControlKind::Slider:
        return QStringLiteral("panel.slider");
    case PanelControlKind::ListItem:
        return QStringLiteral("panel.item");
    }
    return {};
}

// Compares each property with what the label already has and sets only those that differ, since a
// new text, font or palette can cause a new layout or repaint. Font and palette start as copies of
// the label's own, so their other traits stay.
void setLabel(QLabel *label, const QString &text, int pixels, QFont::Weight weight, const QColor &color)
{
    if (label->text() != text)
        label->setText(text);
    QFont f = label->font();
    if (f.pixelSize() != pixels || f.weight() != weight) {
        f.setPixelSize(pixels);
        f.setWeight(weight);
        label->setFont(f);
    }
    QPalette palette = label->palette();
    if (palette.color(QPalette::WindowText) != color) {
        palette.setColor(QPalette::WindowText, color);
        label->setPalette(palette);
    }
}

// Plain text shows an extension's strings letter for letter, even if they look like HTML. The
// label starts empty and is filled by update().
QLabel *plainLabel(QWidget *parent)
{
    auto *label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    return label;
}

/// A field label above the control it names; hidden when there is none.
void showFieldLabel(QLabel *label, const std::optional<QString> &text, const QColor &color)
{
    // Visibility follows whether a label is present, not its length: an empty string still counts
    // as a label.
    label->setVisible(text.has_value());
    setLabel(label, text.value_or(QString()), 11, QFont::DemiBold, color);
}

/// The multi-line field: Enter inserts a line break, never submits.
class MultilineField final : public QPlainTextEdit {
public:
    explicit MultilineField(QWidget *parent)
        : QPlainTextEdit(parent)
    {
        // Without this, Tab would be typed into the text and could not be used to leave the field.
        setTabChangesFocus(true);
        // The height is fixed at four lines, plus the document margin above and below, plus 4
        // pixels. A line spacing of 16 and a margin of 4 give 64 + 8 + 4 = 76; longer text
        // scrolls.
        const int line = fontMetrics().lineSpacing();
        setFixedHeight(line * 4 + 2 * int(document()->documentMargin()) + 4);
    }
};

/// A slider's position for a value, and back.
int sliderPosition(const PanelControl &slider, double value)
{
    // An empty range would divide by zero below, and a reversed one would break std::clamp, which
    // needs min not above max. The handle rests at 0 instead.
    if (!panelSliderUsable(slider))
        return 0;
    // Values outside the range land on its ends. With min 10, max 20 and value 12.5, the share is
    // 2.5 / 10 = 0.25 and the position 250.
    const double clamped = std::clamp(value, slider.min, slider.max);
    return int(std::lround((clamped - slider.min) / (slider.max - slider.min) * kSliderSteps));
}

// The inverse of sliderPosition() up to rounding: in a range of 10 to 20, position 250 gives 12.5.
// A value between two steps, such as 12.504, also sits at 250, so a trip there and back yields
// 12.5.
double sliderValueAt(const PanelControl &slider, int position)
{
    return slider.min + (slider.max - slider.min) * double(position) / kSliderSteps;
}

} // namespace

// The theme is kept by reference and must outlive the renderer. No control is shown until the
// first render(), and a callback left empty is skipped when its event comes.
PanelRenderer::PanelRenderer(
    config::ThemeManager &theme, kit::NetworkImageCache *images, PanelCallbacks callbacks, QWidget *parent)
    : QWidget(parent)
    , m_theme(theme)
    , m_images(images)
    , m_callbacks(std::move(callbacks))
    , m_column(new QVBoxLayout(this))
{
    m_column->setContentsMargins(12, 12, 12, 12);
    m_column->setSpacing(8);
    // The stretch takes the spare height, so the controls stay together at the top. It must remain
    // the last item, because render() inserts new widgets just before it.
    m_column->addStretch(1);
    // Colours are read in update(), so a theme change needs a pass over the controls. The local
    // copy keeps the list that render() walks apart from m_controls, which it assigns.
    connect(&m_theme, &config::ThemeManager::themeChanged, this, [this] {
        const QList<PanelControl> controls = m_controls;
        render(controls, m_values);
    });
}

// The widgets stay owned by the renderer, and a later render() may delete them, so callers should
// not hold on to the pointers.
QList<QWidget *> PanelRenderer::controlWidgets() const
{
    QList<QWidget *> widgets;
    for (const Entry &entry : m_entries)
        widgets.append(entry.widget);
    return widgets;
}

// Builds the map reported for an input or select without touching m_values. With {a: 1} stored, id
// b and value 2 give {a: 1, b: 2}; an id already present gets the new value.
QJsonObject PanelRenderer::valuesWith(const QString &id, const QJsonValue &value) const
{
    QJsonObject values = m_values;
    values.insert(id, value);
    return values;
}

// Matches controls to widgets by place alone and does not search for moved ones. Going from Text,
// Button to Section, Text, Button replaces both old widgets and appends a third.
void PanelRenderer::render(const QList<PanelControl> &controls, const QJsonObject &values)
{
    // Both are stored before the loop, because update() reads m_values and the slider's handler
    // looks up its range in m_controls.
    m_controls = controls;
    m_values = values;
    // The old flag is put back at the end rather than cleared, so a render() started within
    // another leaves it set for the outer one.
    const bool applying = m_applying;
    m_applying = true;
    for (int i = 0; i < controls.size(); ++i) {
        const PanelControl &control = controls[i];
        // The field form is part of the match because a one-line and a multi-line input are
        // different widget classes. Other changes, such as a new label or slider range, are
        // handled by update() on the kept widget.
        if (i < m_entries.size() && m_entries[i].kind == control.kind && m_entries[i].id == control.id
            && m_entries[i].multiline == control.multiline) {
            update(m_entries[i].widget, control);
            continue;
        }
        QWidget *widget = create(control);
        update(widget, control);
        if (i < m_entries.size()) {
            // replaceWidget() hands back the old layout item, which the caller must delete. That
            // does not delete the widget it held, so the old widget gets its own delete.
            delete m_column->replaceWidget(m_entries[i].widget, widget);
            delete m_entries[i].widget;
            m_entries[i] = { control.kind, control.id, control.multiline, widget };
        } else {
            // Here i equals m_entries.size(), so the widget goes right after the existing ones and
            // before the stretch.
            m_column->insertWidget(i, widget);
            m_entries.append({ control.kind, control.id, control.multiline, widget });
        }
    }
    // Deleting a widget also takes it out of its layout, so an empty list leaves just the stretch.
    while (m_entries.size() > controls.size())
        delete m_entries.takeLast().widget;
    m_applying = applying;
}

// Builds the widgets and their connections but not their content. update() finds the inner parts
// by the object names given here, so a name changed in one must change in the other. Handlers may
// capture a copy of the id, because a control with another id gets a new widget.
QWidget *PanelRenderer::create(const PanelControl &control)
{
    QWidget *widget = nullptr;
    const QString id = control.id;
    switch (control.kind) {
    case PanelControlKind::Text:
    case PanelControlKind::Section:
        widget = plainLabel(this);
        break;
    case PanelControlKind::Divider:
        widget = new PanelDivider(m_theme, this);
        break;
    case PanelControlKind::Badge:
        widget = new PanelBadge(m_theme, this);
        break;
    case PanelControlKind::Progress:
        widget = new PanelProgress(m_theme, this);
        break;
    case PanelControlKind::Image:
        widget = new PanelImage(m_theme, m_images, this);
        break;
    case PanelControlKind::Button: {
        auto *button = new PanelButton(m_theme, this);
        // m_values is read when the click comes, so the tap reports the values of the latest
        // render().
        connect(button, &QAbstractButton::clicked, this, [this, id] {
            if (m_callbacks.onButtonTap)
                m_callbacks.onButtonTap(id, m_values);
        });
        widget = button;
        break;
    }
    case PanelControlKind::Input: {
        widget = new QWidget(this);
        auto *column = new QVBoxLayout(widget);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(4);
        auto *label = plainLabel(widget);
        label->setObjectName(QStringLiteral("panel.input.label"));
        column->addWidget(label);
        if (control.multiline) {
            auto *field = new MultilineField(widget);
            field->setObjectName(QStringLiteral("panel.input.field"));
            // textChanged also fires when update() calls setPlainText(); without the m_applying
            // check a render would report its own text as the user's.
            connect(field, &QPlainTextEdit::textChanged, this, [this, field, id] {
                if (!m_applying && m_callbacks.onValueChanged)
                    m_callbacks.onValueChanged(id, field->toPlainText());
            });
            column->addWidget(field);
        } else {
            auto *field = new QLineEdit(widget);
            field->setObjectName(QStringLiteral("panel.input.field"));
            connect(field, &QLineEdit::textEdited, this, [this, id](const QString &text) {
                if (!m_applying && m_callbacks.onValueChanged)
                    m_callbacks.onValueChanged(id, text);
            });
            // The map holds the field's current text under its id, so a submit is complete even if
            // the last keystroke has not yet come back through render().
            connect(field, &QLineEdit::returnPressed, this, [this, field, id] {
                const QString text = field->text();
                if (m_callbacks.onInputSubmit)
                    m_callbacks.onInputSubmit(id, text, valuesWith(id, text));
            });
            column->addWidget(field);
        }
        break;
    }
    case PanelControlKind::Select: {
        auto *box = new QComboBox(this);
        kit::guardWheel(box);
        // activated comes from the user's choice and not from setCurrentIndex(), so m_applying
        // need not be checked. It also fires when the current option is picked again.
        connect(box, &QComboBox::activated, this, [this, box, id](int index) {
            const QString value = box->itemData(index).toString();
            // Value and map are taken before the callbacks run, since onValueChanged may lead to a
            // render() that replaces m_values or the box's items.
            const QJsonObject values = valuesWith(id, value);
            if (m_callbacks.onValueChanged)
                m_callbacks.onValueChanged(id, value);
            if (m_callbacks.onSelectChange)
                m_callbacks.onSelectChange(id, value, values);
        });
        widget = box;
        break;
    }
    case PanelControlKind::Slider: {
        widget = new QWidget(this);
        auto *column = new QVBoxLayout(widget);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(2);
        auto *row = new QWidget(widget);
        row->setObjectName(QStringLiteral("panel.slider.row"));
        auto *rowLayout = new QHBoxLayout(row);
        rowLayout->setContentsMargins(0, 0, 0, 0);
        auto *label = plainLabel(row);
        label->setObjectName(QStringLiteral("panel.slider.label"));
        auto *value = plainLabel(row);
        value->setObjectName(QStringLiteral("panel.slider.value"));
        // The number stays on one line at its natural width, while the label takes the rest of the
        // row and may wrap.
        value->setWordWrap(false);
        rowLayout->addWidget(label, 1);
        rowLayout->addWidget(value);
        auto *slider = new QSlider(Qt::Horizontal, widget);
        slider->setObjectName(QStringLiteral("panel.slider.bar"));
        slider->setRange(0, kSliderSteps);
        kit::guardWheel(slider);
        connect(slider, &QSlider::valueChanged, this, [this, id](int position) {
            if (m_applying || !m_callbacks.onValueChanged)
                return;
            // The range is not part of the reuse match and may have changed since this handler was
            // connected, so it is taken from the controls last rendered.
            const auto found = std::find_if(m_controls.cbegin(), m_controls.cend(),
                [&id](const PanelControl &c) { return c.kind == PanelControlKind::Slider && c.id == id; });
            if (found != m_controls.cend())
                m_callbacks.onValueChanged(id, sliderValueAt(*found, position));
        });
        column->addWidget(row);
        column->addWidget(slider);
        break;
    }
    case PanelControlKind::ListItem: {
        widget = new QWidget(this);
        auto *row = new QHBoxLayout(widget);
        row->setContentsMargins(0, 2, 0, 2);
        row->setSpacing(8);
        auto *icon = new QLabel(widget);
        icon->setObjectName(QStringLiteral("panel.item.icon"));
        icon->setFixedSize(18, 18);
        row->addWidget(icon, 0, Qt::AlignTop);
        auto *texts = new QVBoxLayout;
        texts->setSpacing(0);
        auto *title = plainLabel(widget);
        title->setObjectName(QStringLiteral("panel.item.title"));
        auto *subtitle = plainLabel(widget);
        subtitle->setObjectName(QStringLiteral("panel.item.subtitle"));
        texts->addWidget(title);
        texts->addWidget(subtitle);
        row->addLayout(texts, 1);
        auto *action = new QPushButton(widget);
        action->setObjectName(QStringLiteral("panel.item.action"));
        action->setFlat(true);
        action->setCursor(Qt::PointingHandCursor);
        // The action's id is read from the button at click time: a kept row can be given another
        // one by update().
        connect(action, &QPushButton::clicked, this, [this, action] {
            const QString actionId = action->property("actionId").toString();
            if (m_callbacks.onButtonTap)
                m_callbacks.onButtonTap(actionId, m_values);
        });
        row->addWidget(action, 0, Qt::AlignVCenter);
        break;
    }
    }
    widget->setObjectName(nameOf(control.kind));
    return widget;
}

// The casts rely on the widget having been made by create() for the same kind, and m_values must
// already be the new map.
void PanelRenderer::update(QWidget *widget, const PanelControl &control)
{
    const config::Theme &theme = m_theme.current();
    const QColor muted = theme.extension.mutedForeground;
    const QColor accent = theme.extension.accent;
    switch (control.kind) {
    case PanelControlKind::Text: {
        // Any size other than "sm" and "lg" gets 13 pixels, "md" among them.
        const int size = control.size == u"sm" ? 11 : control.size == u"lg" ? 16 : 13;
        setLabel(static_cast<QLabel *>(widget), control.text, size, QFont::Normal, control.muted ? muted : accent);
        break;
    }
    case PanelControlKind::Section: {
        auto *label = static_cast<QLabel *>(widget);
        setLabel(label, control.text.toUpper(), 10, QFont::Bold, muted);
        // setLabel() does not handle letter spacing, so it is added here once and then survives
        // later passes.
        QFont f = label->font();
        if (f.letterSpacing() != 0.5) {
            f.setLetterSpacing(QFont::AbsoluteSpacing, 0.5);
            label->setFont(f);
        }
        break;
    }
    case PanelControlKind::Divider:
        break;
    case PanelControlKind::Badge:
        static_cast<PanelBadge *>(widget)->setControl(control);
        break;
    case PanelControlKind::Progress:
        static_cast<PanelProgress *>(widget)->setControl(control);
        break;
    case PanelControlKind::Image:
        static_cast<PanelImage *>(widget)->setControl(control);
        break;
    case PanelControlKind::Button:
        static_cast<PanelButton *>(widget)->setControl(control);
        break;
    case PanelControlKind::Input: {
        showFieldLabel(widget->findChild<QLabel *>(QStringLiteral("panel.input.label")), control.label, muted);
        // A missing or non-string value reads as empty, so a stored number leaves the field blank.
        // The stored text wins over what is in the field: a value reported through onValueChanged
        // must be stored before the next render(), or the typed text is lost.
        const QString stored = m_values.value(control.id).toString();
        const QString hint = control.placeholder.value_or(QString());
        // Only a text that differs is set, so typing mid-text keeps the caret.
        if (auto *line = widget->findChild<QLineEdit *>()) {
            if (line->text() != stored)
                line->setText(stored);
            if (line->placeholderText() != hint)
                line->setPlaceholderText(hint);
        } else if (auto *multi = widget->findChild<QPlainTextEdit *>()) {
            if (multi->toPlainText() != stored) {
                multi->setPlainText(stored);
                // setPlainText() puts the caret at the start; moving it lets typing go on after
                // the new text.
                multi->moveCursor(QTextCursor::End);
            }
            if (multi->placeholderText() != hint)
                multi->setPlaceholderText(hint);
        }
        break;
    }
    case PanelControlKind::Select: {
        auto *box = static_cast<QComboBox *>(widget);
        // Refilling the box would drop its current choice, so the items are rebuilt only when
        // their count, a label or a value differs.
        bool same = box->count() == control.options.size();
        for (int i = 0; same && i < control.options.size(); ++i) {
            same = box->itemText(i) == control.options[i].label
                && box->itemData(i).toString() == control.options[i].value;
        }
        if (!same) {
            box->clear();
            for (const PanelOption &option : control.options)
                box->addItem(option.label, option.value);
        }
        const QString hint = control.label.value_or(QString());
        if (box->placeholderText() != hint)
            box->setPlaceholderText(hint);
        const QJsonValue stored = m_values.value(control.id);
        // -1 means no choice and lets the box show its placeholder, here the control's label. Only
        // a stored string can match: the number 3 does not select an option with the value "3".
        // Among equal option values the first wins.
        int index = -1;
        if (stored.isString()) {
            for (int i = 0; i < control.options.size() && index < 0; ++i) {
                if (control.options[i].value == stored.toString())
                    index = i;
            }
        }
        // Compared after any refill, because a box can make its first item current by itself as
        // items are added.
        if (box->currentIndex() != index)
            box->setCurrentIndex(index);
        break;
    }
    case PanelControlKind::Slider: {
        const double current = panelSliderValue(control, m_values);
        auto *row = widget->findChild<QWidget *>(QStringLiteral("panel.slider.row"));
        // The row holds both the label and the number, so a slider without a label shows neither.
        row->setVisible(control.label.has_value());
        setLabel(widget->findChild<QLabel *>(QStringLiteral("panel.slider.label")), control.label.value_or(QString()),
            12, QFont::Normal, muted);
        setLabel(widget->findChild<QLabel *>(QStringLiteral("panel.slider.value")), panelSliderValueText(current), 12,
            QFont::DemiBold, accent);
        auto *slider = widget->findChild<QSlider *>(QStringLiteral("panel.slider.bar"));
        slider->setEnabled(panelSliderUsable(control));
        const int position = sliderPosition(control, current);
        if (slider->value() != position)
            slider->setValue(position);
        break;
    }
    case PanelControlKind::ListItem: {
        auto *icon = widget->findChild<QLabel *>(QStringLiteral("panel.item.icon"));
        icon->setVisible(control.icon.has_value());
        if (control.icon && icon->property("iconName").toString() != *control.icon) {
            // The pixmap is sized in device pixels but painted in logical ones: at a ratio of 2 it
            // is 36 × 36, and the 18 × 18 icon fills it.
            QPixmap glyph(18 * devicePixelRatio(), 18 * devicePixelRatio());
            glyph.setDevicePixelRatio(devicePixelRatio());
            glyph.fill(Qt::transparent);
            QPainter p(&glyph);
            paintPanelIcon(p, *control.icon, QRectF(0, 0, 18, 18), muted);
            p.end();
            icon->setPixmap(glyph);
            icon->setProperty("iconName", *control.icon);
        }
        setLabel(
            widget->findChild<QLabel *>(QStringLiteral("panel.item.title")), control.text, 13, QFont::Normal, accent);
        auto *subtitle = widget->findChild<QLabel *>(QStringLiteral("panel.item.subtitle"));
        subtitle->setVisible(control.label.has_value());
        setLabel(subtitle, control.label.value_or(QString()), 11, QFont::Normal, muted);
        auto *action = widget->findChild<QPushButton *>(QStringLiteral("panel.item.action"));
        action->setVisible(control.actionId.has_value());
        QPalette actionPalette = action->palette();
        if (actionPalette.color(QPalette::ButtonText) != accent) {
            actionPalette.setColor(QPalette::ButtonText, accent);
            action->setPalette(actionPalette);
        }
        if (action->text() != control.actionLabel.value_or(QString()))
            action->setText(control.actionLabel.value_or(QString()));
        action->setProperty("actionId", control.actionId.value_or(QString()));
        break;
    }
    }
}

} // namespace quenli::ui::panels
