#pragma once

#include <string>
#include <vector>

namespace quenli::win32 {

/// The "reg" arguments that set "UserDuckingPreference" to 3: other sounds
/// stay as they are while a call is active.
std::vector<std::wstring> DuckingPreferenceArguments();

/// Runs "reg" with those arguments and waits; whether it worked is not looked at.
void SetUserDuckingPreference();

} // namespace quenli::win32
