#pragma once

#include <QRegularExpression>
#include <QString>

#include <optional>

namespace quenli::utils {

/// An invite reference as messages carry it; the code is the first capture.
const QRegularExpression &inviteReferencePattern();
/// The code of the first invite reference ("invite:" and eight letters or
/// digits, any letter case) in `text`, or none.
std::optional<QString> extractInviteCode(const QString &text);
/// `text` with every invite reference removed, trimmed.
QString stripInviteCode(const QString &text);

} // namespace quenli::utils
