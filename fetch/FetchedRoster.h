#pragma once

#include "FetchResult.h"
#include "LoadResult.h"

namespace fetch {

// The load of a fetched roster: the body is loaded exactly as a file of those bytes would be,
// and a fetch that brought none fails the load with its cause. The roster's time is the
// response's Last-Modified, else the time it was fetched.
[[nodiscard]] roster::LoadResult loadFetched(const FetchResult& fetched);

} // namespace fetch
