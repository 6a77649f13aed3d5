#pragma once

// The main() of a suite that talks to the local backend: one backend per test
// process, started before the test classes and stopped after them.

#include "support/local_backend.h"

#include <QString>

#include <functional>

namespace quenli::testing {

/// The one backend of this test process, started by runWithBackend().
LocalBackend &backend();

/// A unique text for this run, so tests never see each other's rows.
QString unique(const QString &stem);

/// Starts the backend, runs `tests` and stops the backend again, also when
/// the test library ends the process on an escaped exception. Returns what
/// `tests` returned, or 1 when the backend did not start.
int runWithBackend(const std::function<int()> &tests);
int runWithBackend(LocalBackend::Options options, const std::function<int()> &tests);

} // namespace quenli::testing
