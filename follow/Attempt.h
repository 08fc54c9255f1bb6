#pragma once

namespace follow {

// What one attempt at reloading the roster came to.
enum class Attempt { Loaded, Failed, Deferred };

} // namespace follow
