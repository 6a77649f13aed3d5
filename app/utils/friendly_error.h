#pragma once

#include <QString>

#include <exception>

namespace quenli::utils {

/// One sentence a user can read for any failure: the backend's auth, database
/// and storage errors by their message, everything else by its text form.
/// Never throws.
QString friendlyError(std::exception_ptr error);
QString friendlyError(const std::exception &error);

} // namespace quenli::utils
