#pragma once

#include "ui/kit/nav_glyphs.h"

#include <QAbstractButton>
#include <QPixmap>
#include <QWidget>

class QComboBox;
class QLabel;

namespace quenli::config {
class ThemeManager;
}

namespace quenli::ui::kit {

class TextLabel;

/// A section's heading on a settings screen: capitals, 11 pixels, bold,
/// spaced, muted.
QWidget *settingsSectionHeader(config::ThemeManager &theme, const QString &title, QWidget *parent = nullptr);
/// The 32-pixel gap with a hairline that separates two sections.
QWidget *settingsSectionDivider(config::ThemeManager &theme, QWidget *parent = nullptr);

/// An on/off switch in the theme's accent.
class Switch final : public QAbstractButton {
    Q_OBJECT
public:
    explicit Switch(config::ThemeManager &theme, QWidget *parent = nullptr);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    config::ThemeManager &m_theme;
};

/// A setting that is on or off: an optional icon, the title over a muted
/// subtitle, the switch at the end. The whole row toggles it. `setOn` shows a
/// value read back from its store; only the user's toggles are reported.
class SwitchRow final : public QWidget {
    Q_OBJECT
public:
    SwitchRow(
        config::ThemeManager &theme, const QString &title, const QString &subtitle = {}, QWidget *parent = nullptr);

    void setIcon(const QPixmap &icon);
    void setOn(bool on);
    bool isOn() const;
    /// Empty: no subtitle line.
    void setSubtitle(const QString &subtitle);
    QString subtitle() const;
    Switch *toggle() const { return m_switch; }

signals:
    void toggledByUser(bool on);

protected:
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    QLabel *m_icon;
    TextLabel *m_subtitle;
    Switch *m_switch;
};

/// A setting opened by a tap: a glyph, the title over an optional muted
/// subtitle; the whole row is the button.
class TapRow final : public QAbstractButton {
    Q_OBJECT
public:
    TapRow(config::ThemeManager &theme, NavGlyph glyph, const QString &title, QWidget *parent = nullptr);

    /// Empty: no subtitle line. Both lines are plain text, elided.
    void setSubtitle(const QString &subtitle);
    const QString &subtitle() const { return m_subtitle; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    config::ThemeManager &m_theme;
    NavGlyph m_glyph;
    QString m_subtitle;
};

/// One entry of a choice row: the stored value and the text shown.
struct Choice {
    QString value;
    QString text;
    bool operator==(const Choice &) const = default;
};

/// A setting chosen from a list (a device): an optional icon and the title
/// over a drop-down list whose texts end with an ellipsis when too long.
/// A selected value that is not offered shows the first entry.
class ChoiceRow final : public QWidget {
    Q_OBJECT
public:
    ChoiceRow(config::ThemeManager &theme, const QString &title, QWidget *parent = nullptr);

    void setIcon(const QPixmap &icon);
    void setChoices(const QList<Choice> &choices, const QString &selected);
    QString selected() const;
    QComboBox *list() const { return m_list; }

signals:
    void chosenByUser(const QString &value);

private:
    QLabel *m_icon;
    QComboBox *m_list;
    QList<Choice> m_choices;
};

} // namespace quenli::ui::kit
