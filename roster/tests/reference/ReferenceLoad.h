#pragma once

#include "LoadResult.h"

#include <string>
#include <string_view>

namespace roster::reference {

// The load as it was read before the one-pass reader: the whole document's tree is built, then
// looked up field by field, missing fields created in it. Kept beside the tests as the measure of
// what the reader must find, for every file.
[[nodiscard]] LoadResult load(const std::string& fileName);
[[nodiscard]] LoadResult loadBytes(std::string_view bytes);

} // namespace roster::reference
