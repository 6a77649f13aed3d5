#pragma once

namespace quenli::testing {

class LocalBackend;

/// The one cluster this test process runs against (started by main).
LocalBackend &schemaBackend();

} // namespace quenli::testing
