#pragma once

#include "models/extension_listing.h"
#include "models/server_extension.h"
#include "state/async_value.h"

#include <QList>
#include <QSize>
#include <QString>
#include <QStringList>

#include <optional>

namespace quenli::ui::server_settings {

/// One installation in the extensions section.
struct ExtensionTileModel {
    /// The installation ("server_extensions" row id).
    QString id;
    QString name;
    std::optional<QString> iconUrl;
    /// "v" + version, empty without one.
    QString version;
    /// The switch; off also shows the "disabled" chip.
    bool enabled = true;
    /// Empty: no description line.
    QString description;
    /// Empty: no warning.
    QString updateReason;
    bool operator==(const ExtensionTileModel &) const = default;
};

struct ExtensionsSectionModel {
    enum class State { Empty, Loading, Failed, Listed };
    /// Without a server the section shows nothing at all.
    bool hasServer = false;
    State state = State::Loading;
    /// The failure's or the empty list's text.
    QString message;
    QList<ExtensionTileModel> tiles;
    bool operator==(const ExtensionsSectionModel &) const = default;
};

ExtensionTileModel extensionTileFor(const models::ServerExtension &installation);
/// A reload keeps the tiles that were shown; only a first load shows the spinner.
ExtensionsSectionModel extensionsSectionFor(
    bool hasServer, const state::Async<QList<models::ServerExtension>> &installations);

/// A label above its value in the detail dialog.
struct DetailRowModel {
    QString label;
    QString value;
    bool operator==(const DetailRowModel &) const = default;
};

struct ExtensionDetailModel {
    QString name;
    std::optional<QString> iconUrl;
    QString description;
    QList<DetailRowModel> rows;
    /// The permission lines, as stored; "None" alone when there are none.
    QStringList permissions;
    /// "Bot user: " + name, empty without a bot.
    QString botLine;
    bool operator==(const ExtensionDetailModel &) const = default;
};

ExtensionDetailModel extensionDetailFor(const models::ServerExtension &installation);

/// The install dialog's steps, in order.
enum class InstallStep { Browse, Review, Installing };

/// A category chip: what it reads and the category it stands for ("" for all).
struct ExtensionCategory {
    QString label;
    QString value;
    bool operator==(const ExtensionCategory &) const = default;
};

/// "All" first, then "Utility", "Moderation", "Fun", "Music", "Productivity".
QList<ExtensionCategory> extensionCategories();
/// "category:" + the category when one is chosen (the search is then not
/// used), else the applied search text.
QString marketplaceQuery(const QString &category, const QString &appliedSearch);

/// The install dialog on a window of `window`: clamp(0.85 × width, 360, 600)
/// wide; clamp(0.75 × height, 400, 640) high while browsing and reviewing,
/// none (the content's height) while installing.
QSize installDialogSize(QSize window, InstallStep step, int contentHeight);

struct BrowseListModel {
    enum class State { Loading, Failed, Empty, Listed };
    State state = State::Loading;
    QString message;
    QList<models::ExtensionListing> listings;
    bool operator==(const BrowseListModel &) const = default;
};

BrowseListModel browseListFor(const state::Async<QList<models::ExtensionListing>> &results);

/// The review step's texts for the chosen extension.
struct ReviewModel {
    QString name;
    /// "v" + version, empty without one.
    QString version;
    /// "by " + author, empty when unknown.
    QString author;
    QString description;
    /// The requested permissions by name, in stored order; empty shows "None".
    QStringList permissions;
    /// The bot's display name between double quotes and the sentence after
    /// it, empty without a bot.
    QString botLine;
    bool operator==(const ReviewModel &) const = default;
};

ReviewModel reviewFor(const models::ExtensionListing &listing);

} // namespace quenli::ui::server_settings
