#pragma once

#include "models/user.h"

#include <QImage>
#include <QPointer>
#include <QWidget>

#include <optional>

class QPainter;

namespace quenli::config {
struct Theme;
class ThemeManager;
} // namespace quenli::config

namespace quenli::ui::kit {

class AvatarPictures;

/// What one circular user picture shows: the picture of the avatar path,
/// or, without one and while it loads or when it fails, the letter circle
/// (the first character of the name, upper case, "?" without one); with an
/// optional presence dot at the lower right.
struct AvatarModel {
    QString name;
    std::optional<QString> path;
    bool showStatus = false;
    bool online = false;
    std::optional<models::UserStatus> status;

    bool operator==(const AvatarModel &) const = default;
};

/// The first character (code point) of `name`, upper case, or "?".
QString avatarLetter(const QString &name);

/// How the presence dot reads and looks. Two tables are in use: the rows
/// and panels show anyone not online as offline, else their status; the
/// navigation lets a known status decide and, without one, shows the
/// theme's muted foreground for anyone not online.
struct PresenceStyle {
    QColor online;
    QColor idle;
    QColor dnd;
    /// Also "invisible".
    QColor offline;
    /// A known status decides over being online (the navigation's table).
    bool statusDecides = false;
    /// The dot's side: `dotScale` × the radius, at least `dotMinimum`.
    double dotScale = 0.6;
    double dotMinimum = 6;
    /// The ring around the dot: the surface colour, else the page's.
    bool ringOnSurface = false;

    bool operator==(const PresenceStyle &) const = default;
};

/// The rows' and panels' presence dot.
const PresenceStyle &rowPresence();
/// The navigation's presence dot (user panel, profile cards, settings).
const PresenceStyle &navigationPresence();

/// The colour of the presence dot in `style`.
QColor presenceColor(
    const PresenceStyle &style, bool online, std::optional<models::UserStatus> status, const config::Theme &theme);
/// Paints `avatar` into the square `circle`: `picture` cropped to the
/// circle when it is not null, else the letter circle; the dot as `style`
/// says. Delegates and widgets share it.
void paintAvatar(QPainter &p, const QRectF &circle, const AvatarModel &avatar, const config::Theme &theme,
    const QImage &picture = {}, const PresenceStyle &style = rowPresence());

/// The avatar as a widget of a fixed size (twice the radius), for rows,
/// panels and the navigation alike: each caller gives its presence table.
class Avatar final : public QWidget {
    Q_OBJECT
public:
    explicit Avatar(config::ThemeManager &theme, QWidget *parent = nullptr);

    void setModel(AvatarModel model);
    const AvatarModel &model() const { return m_model; }
    void setName(const QString &name);
    void setRadius(double radius);
    /// The whole user at once: path and shown name.
    void setUser(const models::User &user);
    QString letter() const { return avatarLetter(m_model.name); }
    /// Where the picture of the path comes from; without it the letter shows.
    void setPictures(AvatarPictures *pictures);
    /// The avatar draws its picture (not the letter) now.
    bool showsPicture() const;
    /// How the presence dot reads and looks; the rows' table unless told.
    void setPresence(const PresenceStyle &style);
    const PresenceStyle &presence() const { return m_presence; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    config::ThemeManager &m_theme;
    QImage currentPicture() const;

    AvatarModel m_model;
    double m_radius = 16;
    PresenceStyle m_presence = rowPresence();
    QPointer<AvatarPictures> m_pictures;
};

} // namespace quenli::ui::kit
