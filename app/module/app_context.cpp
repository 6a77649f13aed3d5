#include "module/app_context.h"

namespace quenli::module {

AppContext::AppContext(platform::PlatformServices &platform, Options options)
    : m_platform(platform), m_preferences(std::move(options.preferencesPath)), m_clock(std::move(options.clock)),
      m_timings(options.timings)
{
}

} // namespace quenli::module
