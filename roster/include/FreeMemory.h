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

// From now on every large block lives in pages of its own, as the first load's do. Otherwise the
// C library, once such a block is freed, serves blocks up to its size from the shared heap: the
// next load's rows and texts then grow there by copies, every copy's pages touched, and what they
// grew out of stays resident beside the rows still held.
void keepLargeBlocksApart() noexcept;

} // namespace roster
