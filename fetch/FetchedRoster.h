#pragma once

#include "FetchResult.h"
#include "Recording.h"

#include <string>

namespace roster {
class Document;
}

namespace fetch {

// The load of a fetched roster, as recordLoad is a file's: the body is loaded exactly as a file
// of those bytes would be, and a fetch that brought none fails the load with its cause. The
// roster's time is the response's Last-Modified, else the time it was fetched.
[[nodiscard]] roster::Recording recordFetch(roster::Document& document, const FetchResult& fetched, std::string name);

} // namespace fetch
