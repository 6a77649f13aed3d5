#pragma once

#include <functional>

namespace quenli::media::gst {

/// Runs `work` on the media teardown thread, one piece at a time in the
/// order given. Taking a pipeline down waits for its streaming threads (an
/// encoder's frame, a sink's buffer), which the UI thread never does: the
/// objects handed over stay alive until their teardown is done.
void tearDownLater(std::function<void()> work);

/// Waits until every teardown handed over so far is done.
void waitForTeardowns();

} // namespace quenli::media::gst
