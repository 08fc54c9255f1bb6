#pragma once

#include "LoadResult.h"

#include <string>
#include <string_view>

// One load printed, the way both the front and the full vardello-dump print it: the failure
// line on standard error, then the load on standard output, which is then closed; and the
// version, which both print too. The exit statuses are ExitStatus's. Nothing here needs Qt.

// How the failure line names the roster given as "-".
inline constexpr std::string_view kStandardInputName = "standard input";

// The roster on standard input, read whole and loaded as a file of those bytes would be.
[[nodiscard]] roster::LoadResult loadStandardInput();

// Prints `load` of the roster called `name` as text or JSON; the exit status it ends with.
[[nodiscard]] int printLoad(const roster::LoadResult& load, std::string_view name, bool json);

// The version line on standard output, which is then closed; the exit status.
[[nodiscard]] int printVersion();

// `text` on standard output, which is then closed: the error that lost any of it, or 0.
[[nodiscard]] int printAll(const std::string& text);

// Standard output closed, its last bytes written: the error that lost any of them (or `earlier`,
// the first write's error), or 0.
[[nodiscard]] int closeStandardOutput(int earlier);

// Says on standard error that the output was lost (with the error, unless 0); the exit status.
[[nodiscard]] int outputLost(int error = 0);
