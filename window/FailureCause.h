#pragma once

#include "LoadError.h"
#include "LoadResult.h"

#include <QString>

// Where a roster came from, for the words that name it.
enum class RosterOrigin { File, Address };

// Why a load failed, as a short Czech phrase for the window ("soubor neexistuje", "chybné XML na
// řádku 3", "server odpověděl HTTP 404"). The numbers come from the failure's detail, never from
// its English text.
[[nodiscard]] QString failureCause(roster::LoadFailure kind, const roster::FailureDetail& detail, RosterOrigin origin);
// The cause of a failed load; empty for a load that didn't fail.
[[nodiscard]] QString failureCause(const roster::LoadResult& load, RosterOrigin origin);
// What the live caption and the history say of a load that failed: "soubor nelze načíst: soubor
// neexistuje", or "adresu nelze načíst: …".
[[nodiscard]] QString failureMark(const roster::LoadResult& load, RosterOrigin origin);
