#pragma once

namespace roster {

// Gives free memory beyond a small reserve back to the system. Called where a load has let go of
// what it no longer needs: after a huge roster, the C library would otherwise keep its blocks for
// the rest of the process's life.
void giveBackFreeMemory() noexcept;

} // namespace roster
