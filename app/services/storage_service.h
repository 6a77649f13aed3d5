#pragma once

#include <QByteArray>
#include <QCoroTask>
#include <QString>

namespace quenli::supabase {
class SupabaseClient;
}

namespace quenli::services {

/// The signed-in user's avatar in the "avatars" bucket and its path in "users".
class StorageService {
public:
    explicit StorageService(supabase::SupabaseClient &client)
        : m_client(client)
    {
    }

    /// Stores the bytes at userId/fileName (overwriting) and records
    /// "avatars/" + that path as the user's "avatar_path"; returns it.
    [[nodiscard]] QCoro::Task<QString> uploadAvatar(QString userId, QByteArray bytes, QString fileName);
    /// Removes the object of a stored path and clears "avatar_path".
    [[nodiscard]] QCoro::Task<> removeAvatar(QString userId, QString avatarPath);

private:
    supabase::SupabaseClient &m_client;
};

/// The object path within the "avatars" bucket of a stored avatar path.
QString avatarObjectPath(QString storedPath);

} // namespace quenli::services
