#pragma once

namespace roster {

// Gives free memory beyond a small reserve back to the system. Called where a load has let go of
// what it no longer needs: after a huge roster, the C library would otherwise keep its blocks for
// the rest of the process's life.
void giveBackFreeMemory() noexcept;

// Gives every free page back to the system, keeping none for the next load: for a process that
// is about to read a roster beside one it still holds, where pages kept free from before would
// stand under the peak.
void giveBackAllFreeMemory() noexcept;

} // namespace roster
