#pragma once

#include <QtGlobal>

namespace quenli::testing {

// The schema's permission bits written out, so these tests check the
// database against the numbers themselves rather than the client's table.
constexpr qint64 kView = 1;
constexpr qint64 kManageServer = 1 << 2;
constexpr qint64 kManageRoles = 1 << 3;
constexpr qint64 kKick = 1 << 5;
constexpr qint64 kBan = 1 << 6;
constexpr qint64 kSend = 1 << 7;
constexpr qint64 kManageMessages = 1 << 8;
constexpr qint64 kAttach = 1 << 9;
constexpr qint64 kPin = 1 << 11;
constexpr qint64 kManageExtensions = 1 << 20;
constexpr qint64 kNewRoleMask = 933505;
constexpr qint64 kAll = 2097151;

} // namespace quenli::testing
