#pragma once

#include <QStringList>

namespace quenli::host {

/// The arguments after the program name, decoded as strict UTF-8; an argument
/// that is not valid UTF-8 keeps its place as an empty string.
QStringList collectLaunchArguments(int argc, const char *const *argv);

} // namespace quenli::host
