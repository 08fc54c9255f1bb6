#pragma once

#include <cstddef>

namespace roster {

// How much memory the tree may take for the bytes read so far, so that entity
// expansion, or markup that costs far more in memory than on disk, can't turn
// a file into a document that takes the machine's memory. Each limit is a
// fixed allowance plus a multiple of the input.
//
// Text has a limit of its own because whoever shows the load copies the text
// several times over (the recording, the window's list, the dump's output and
// the names it compares), while nodes stay in the tree. A roster's text is a
// small part of its file (a sixth of the benchmark's roster, a fifth written
// without indentation), so text beyond half the file is entity expansion or a
// value of hundreds of megabytes, and fails. The tree may take 3 × the file
// (the benchmark's roster takes 1.6 ×, without indentation 2.3 ×). With the
// default limits a load, the copies included, stays under 4 × the file's
// size + 64 MiB.
struct BudgetLimits {
    std::size_t treeAllowance;
    double treePerByte;
    std::size_t textAllowance;
    double textPerByte;
};

inline constexpr BudgetLimits kDefaultBudget{std::size_t{32} << 20, 3.0, std::size_t{8} << 20, 0.5};

class ExpansionBudget {
public:
    ExpansionBudget() = default;
    explicit ExpansionBudget(const BudgetLimits& limits) : limits_(limits) {}

    void addBytesRead(std::size_t n) { bytesRead_ += n; }

    // `treeBytes` is all the tree holds, its text included.
    [[nodiscard]] bool allows(std::size_t treeBytes, std::size_t textBytes) const
    {
        const auto read = static_cast<double>(bytesRead_);
        return static_cast<double>(treeBytes) <= static_cast<double>(limits_.treeAllowance) + limits_.treePerByte * read &&
               static_cast<double>(textBytes) <= static_cast<double>(limits_.textAllowance) + limits_.textPerByte * read;
    }

private:
    BudgetLimits limits_ = kDefaultBudget;
    std::size_t bytesRead_ = 0;
};

} // namespace roster
