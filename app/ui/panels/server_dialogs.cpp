/*
 * Asks the user the questions around creating, joining, leaving and deleting a server, and hands
 * back the answers as awaitable tasks. Nothing is changed on a server here; the caller acts on the
 * result. Three of the questions use the shared text and confirm dialogs, while deletion shows a
 * dialog of its own.
 */
#include "ui/panels/server_dialogs.h"

#include "ui/kit/adaptive_dialog.h"
#include "ui/kit/confirm_dialog.h"
#include "ui/kit/text_dialog.h"
#include "ui/panels/delete_server_dialog.h"

#include <QRegularExpression>

namespace quenli::ui::panels {

QString inviteCodeFromText(const QString &text)
{
    // Built once and reused by later calls. The anchor limits removal to a single prefix at the
    // very start: "Invite:  AbC" becomes "AbC", while "invite:invite:x" becomes "invite:x".
    static const QRegularExpression prefix(QStringLiteral("^invite:\\s*"), QRegularExpression::CaseInsensitiveOption);
    QString code = text;
    code.remove(prefix);
    return code;
}

QCoro::Task<std::optional<QString>> askServerName(kit::OverlayLayer &layer, config::ThemeManager &theme)
{
    return kit::askText(layer, theme,
        { QStringLiteral("createServer"), QStringLiteral("Create Server"), QStringLiteral("Server Name"),
            QStringLiteral("Create"), std::nullopt, {}, false });
}

QCoro::Task<std::optional<QString>> askInviteText(kit::OverlayLayer &layer, config::ThemeManager &theme)
{
    return kit::askText(layer, theme,
        { QStringLiteral("joinServer"), QStringLiteral("Join Server"), QStringLiteral("Invite code"),
            QStringLiteral("Join"), 0.3, {} });
}

QCoro::Task<bool> askLeaveServer(kit::OverlayLayer &layer, config::ThemeManager &theme)
{
    return kit::showConfirmDialog(layer, theme,
        { QStringLiteral("leaveServer"), QStringLiteral("Leave Server"),
            QStringLiteral("Are you sure you want to leave this server?"), QStringLiteral("Leave") });
}

QCoro::Task<bool> askDeleteServer(kit::OverlayLayer &layer, config::ThemeManager &theme, QString serverName)
{
    auto *dialog = new DeleteServerDialog(theme, serverName);
    auto answer = kit::showAdaptiveQuenliDialog<bool>(layer, dialog, QStringLiteral("deleteServer.modal"));
    // A dialog closed without an answer yields an empty optional, which must count as a refusal.
    co_return (co_await std::move(answer)).value_or(false);
}

} // namespace quenli::ui::panels
