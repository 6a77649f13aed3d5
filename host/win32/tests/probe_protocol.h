#pragma once

#include <windows.h>

namespace quenli::win32::testing {

/// Posted by a test to the probe's window; counted in kPingProperty.
inline constexpr UINT kPingMessage = WM_APP + 41;
inline constexpr wchar_t kPingProperty[] = L"quenli.pings";

} // namespace quenli::win32::testing

#include <array>
#include <sstream>
#include <string>
#include <vector>

namespace quenli::win32::testing {

/// What the probe prints in report mode.
struct ProbeReport {
    std::vector<std::string> arguments;
    std::string apartment;
    std::array<int, 4> window {}; // x, y, width, height
};

inline ProbeReport ParseProbeReport(const std::string &output)
{
    ProbeReport report;
    std::istringstream lines(output);
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream words(line);
        std::string kind;
        words >> kind;
        if (kind == "arg") {
            std::string hex;
            words >> hex;
            std::string bytes;
            for (size_t i = 0; i + 2 <= hex.size(); i += 2)
                bytes.push_back(static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
            report.arguments.push_back(bytes);
        } else if (kind == "apartment") {
            words >> report.apartment;
        } else if (kind == "window") {
            words >> report.window[0] >> report.window[1] >> report.window[2] >> report.window[3];
        }
    }
    return report;
}

} // namespace quenli::win32::testing
