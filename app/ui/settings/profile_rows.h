#pragma once

#include "utils/text_limit.h"

#include "models/user.h"

#include <QAbstractButton>
#include <QColor>
#include <QList>
#include <QPlainTextEdit>
#include <QWidget>

#include <functional>
#include <optional>

namespace quenli::config {
class ThemeManager;
}

namespace quenli::ui::settings {

/// One row of the privacy selector: its icon, the title over the
/// description, a check mark while selected.
class PrivacyRow final : public QAbstractButton {
    Q_OBJECT
public:
    PrivacyRow(config::ThemeManager &theme, models::ProfilePrivacy privacy, QWidget *parent = nullptr);

    models::ProfilePrivacy privacy() const { return m_privacy; }
    void setSelected(bool selected);
    bool isSelected() const { return m_selected; }
    QString description() const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    config::ThemeManager &m_theme;
    models::ProfilePrivacy m_privacy;
    bool m_selected = false;
};

/// "Public", "Friends Only" and "Private": it starts at the privacy given
/// and afterwards shows the row last tapped, reporting each tap.
class PrivacySelector final : public QWidget {
    Q_OBJECT
public:
    PrivacySelector(config::ThemeManager &theme, models::ProfilePrivacy initial, QWidget *parent = nullptr);

    models::ProfilePrivacy selected() const { return m_selected; }
    const QList<PrivacyRow *> &rows() const { return m_rows; }

signals:
    void chosen(quenli::models::ProfilePrivacy privacy);

private:
    void show(models::ProfilePrivacy privacy);

    models::ProfilePrivacy m_selected;
    QList<PrivacyRow *> m_rows;
};

/// An action row of the "ACCOUNT" section: an 18-pixel icon and a 14-pixel
/// label in the row's colour (the accent unless given).
class ProfileTile final : public QAbstractButton {
    Q_OBJECT
public:
    using Painter = std::function<void(QPainter &p, const QRectF &box, const QColor &color)>;

    ProfileTile(config::ThemeManager &theme, Painter icon, const QString &label, std::optional<QColor> color = {},
        QWidget *parent = nullptr);

    QColor color() const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    config::ThemeManager &m_theme;
    Painter m_icon;
    std::optional<QColor> m_color;
};

/// A text field of one to two lines (it grows with its text) that holds at
/// most `maxLength` characters, outlined like the kit's fields.
class ShortTextEdit final : public QPlainTextEdit {
    Q_OBJECT
public:
    ShortTextEdit(config::ThemeManager &theme, const QString &hint, utils::TextLimit limit, QWidget *parent = nullptr);

    utils::TextLimit limit() const { return m_limit; }

private:
    void applyTheme();
    void clip();
    void fitHeight();

    config::ThemeManager &m_theme;
    utils::TextLimit m_limit;
    /// The text as last kept, for telling what an edit inserted.
    QString m_kept;
};

} // namespace quenli::ui::settings
