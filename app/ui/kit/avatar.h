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

/// The colour of the presence dot: a known status decides (invisible and
/// offline grey); without one, green when online, else the muted foreground.
QColor presenceColor(bool online, std::optional<models::UserStatus> status, const config::Theme &theme);
/// Paints `avatar` into the square `circle`: `picture` cropped to the
/// circle when it is not null, else the letter circle; then the presence
/// dot when the model shows it. Delegates and widgets share it.
void paintAvatar(QPainter &p, const QRectF &circle, const AvatarModel &avatar, const config::Theme &theme,
    const QImage &picture = {});

/// The avatar as a widget of a fixed size (twice the radius), for rows,
/// panels and the navigation alike.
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

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    config::ThemeManager &m_theme;
    QImage currentPicture() const;

    AvatarModel m_model;
    double m_radius = 16;
    QPointer<AvatarPictures> m_pictures;
};

} // namespace quenli::ui::kit
