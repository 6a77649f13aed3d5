/*
 * Turns installation and marketplace records into the plain values that the extension widgets
 * draw, and works out the marketplace query and the install dialog's size. The functions keep no
 * state between calls and build a fresh model each time, which the widgets can compare with the
 * one they already show. An absent description, version or bot name becomes an empty string or a
 * placeholder here, so the widgets need not look into the records.
 */
#include "ui/server_settings/extension_models.h"

#include "core/errors.h"

#include <QRegularExpression>

#include <algorithm>
#include <cmath>

namespace quenli::ui::server_settings {

namespace {

/// A permission as people read it: a stored id such as "send_messages"
/// becomes "Send Messages"; any other text stays as written.
QString permissionName(const QString &stored)
{
    // Beyond recognising ids, the pattern guarantees that no part between underscores is empty,
    // which the word.at(0) below relies on. "read_v2" becomes "Read V2", while "send__messages"
    // and "Send_messages" do not match and are returned unchanged.
    static const QRegularExpression id(QStringLiteral("^[a-z][a-z0-9]*(_[a-z0-9]+)*$"));
    if (!id.match(stored).hasMatch())
        return stored;
    QStringList words = stored.split(u'_');
    for (QString &word : words)
        word[0] = word.at(0).toUpper();
    return words.join(u' ');
}

// Keeps order and duplicates, one name for each stored entry.
QStringList permissionNames(const QStringList &stored)
{
    QStringList names;
    for (const QString &permission : stored)
        names.append(permissionName(permission));
    return names;
}

QString versionText(const std::optional<QString> &version)
{
    return version && !version->isEmpty() ? u'v' + *version : QString();
}

} // namespace

ExtensionTileModel extensionTileFor(const models::ServerExtension &installation)
{
    // The values are matched to the fields of ExtensionTileModel by position. Several neighbours
    // are strings, so a changed field order there could still compile and put texts in the wrong
    // place.
    return { installation.id, installation.name, installation.iconUrl, versionText(installation.version),
        installation.enabled, installation.description.value_or(QString()),
        installation.updateReason.value_or(QString()) };
}

// The order of the tests decides what is shown: no server first, then an error, then missing data,
// then an empty list. An error therefore wins even when data is present.
ExtensionsSectionModel extensionsSectionFor(
    bool hasServer, const state::Async<QList<models::ServerExtension>> &installations)
{
    using State = ExtensionsSectionModel::State;
    ExtensionsSectionModel model;
    model.hasServer = hasServer;
    // The state stays at its default, Loading, so hasServer has to be looked at before the state,
    // as ExtensionsSection::setModel does.
    if (!hasServer)
        return model;
    if (installations.hasError()) {
        model.state = State::Failed;
        model.message = QStringLiteral("Failed to load extensions: ") + core::describeException(installations.error);
        return model;
    }
    // Tests for data and not for a running load, so a reload that still holds its old list goes on
    // to show the tiles.
    if (!installations.data) {
        model.state = State::Loading;
        return model;
    }
    if (installations.data->isEmpty()) {
        model.state = State::Empty;
        model.message = QStringLiteral("No extensions installed. Press \"Install Extension\" to add one.");
        return model;
    }
    model.state = State::Listed;
    for (const models::ServerExtension &installation : *installations.data)
        model.tiles.append(extensionTileFor(installation));
    return model;
}

ExtensionDetailModel extensionDetailFor(const models::ServerExtension &installation)
{
    ExtensionDetailModel model;
    model.name = installation.name;
    model.iconUrl = installation.iconUrl;
    model.description = installation.description.value_or(QString());
    const QString version = installation.version.value_or(QString());
    // These three rows are present for any installation, with a dash for a missing version; the
    // webhook row is added last and just when there is an address.
    model.rows = {
        { QStringLiteral("Version"), version.isEmpty() ? QStringLiteral("—") : version },
        { QStringLiteral("Extension ID"), installation.extensionId },
        { QStringLiteral("Install ID"), installation.id },
    };
    if (installation.webhookUrl && !installation.webhookUrl->isEmpty())
        model.rows.append({ QStringLiteral("Webhook URL"), *installation.webhookUrl });
    // The stored ids are shown as they are, unlike in reviewFor. ExtensionDetailBody compares with
    // this exact "None", so the two texts must change together.
    model.permissions
        = installation.permissions.isEmpty() ? QStringList { QStringLiteral("None") } : installation.permissions;
    if (installation.botDisplayName && !installation.botDisplayName->isEmpty())
        model.botLine = QStringLiteral("Bot user: ") + *installation.botDisplayName;
    return model;
}

QList<ExtensionCategory> extensionCategories()
{
    // The empty value is what makes marketplaceQuery fall back to the search text.
    QList<ExtensionCategory> categories { { QStringLiteral("All"), {} } };
    for (const char16_t *name : { u"Utility", u"Moderation", u"Fun", u"Music", u"Productivity" })
        categories.append({ QString::fromUtf16(name), QString::fromUtf16(name) });
    return categories;
}

// "Fun" with the search "chess" gives "category:Fun"; an empty category gives "chess", and an
// empty string when nothing was searched either.
QString marketplaceQuery(const QString &category, const QString &appliedSearch)
{
    return category.isEmpty() ? appliedSearch : QStringLiteral("category:") + category;
}

// A window of 640 by 720 gives 544 by 540 while browsing or reviewing. While installing the width
// is the same, but the height is contentHeight, unclamped; the other steps ignore that argument.
QSize installDialogSize(QSize window, InstallStep step, int contentHeight)
{
    const int width = std::clamp(int(std::lround(window.width() * 0.85)), 360, 600);
    if (step == InstallStep::Installing)
        return { width, contentHeight };
    return { width, std::clamp(int(std::lround(window.height() * 0.75)), 400, 640) };
}

// Uses the same precedence as the section: error, missing data, empty list, listings. The failure
// text leaves out the error's own description.
BrowseListModel browseListFor(const state::Async<QList<models::ExtensionListing>> &results)
{
    using State = BrowseListModel::State;
    BrowseListModel model;
    if (results.hasError()) {
        model.state = State::Failed;
        model.message = QStringLiteral("Failed to load extensions.");
    } else if (!results.data) {
        model.state = State::Loading;
    } else if (results.data->isEmpty()) {
        model.state = State::Empty;
        model.message = QStringLiteral("No extensions found.");
    } else {
        model.state = State::Listed;
        model.listings = *results.data;
    }
    return model;
}

ReviewModel reviewFor(const models::ExtensionListing &listing)
{
    ReviewModel model;
    model.name = listing.name;
    model.version = versionText(listing.version);
    if (listing.author && !listing.author->isEmpty())
        model.author = QStringLiteral("by ") + *listing.author;
    model.description = listing.description.value_or(QString());
    // Stays empty when nothing is requested; unlike extensionDetailFor, no "None" is put in here.
    model.permissions = permissionNames(listing.permissions);
    if (listing.botDisplayName && !listing.botDisplayName->isEmpty())
        model.botLine = u'"' + *listing.botDisplayName + QStringLiteral("\" will join your server as a bot member.");
    return model;
}

} // namespace quenli::ui::server_settings
