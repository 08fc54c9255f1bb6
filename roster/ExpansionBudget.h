#pragma once

#include <cstddef>

namespace roster {

// How much memory the tree may take for the bytes read so far, so that entity
// expansion, or markup that costs far more in memory than on disk, can't turn
// a file into a document that takes the machine's memory. Each limit is a
// fixed allowance plus a multiple of the input.
//
// Text has a limit of its own because whoever shows the load copies the text
// again (the window as UTF-16, the dump into its output), while nodes stay in
// the tree. With the default limits a load, the copies included, stays under
// 4 × the file's size + 64 MiB: text at most the file plus 8 MiB (a UTF-8 file
// can't hold more without entities), the whole tree at most 3 × the file plus
// 32 MiB (the benchmark's roster takes 1.6 ×, written without indentation 2.3 ×).
struct BudgetLimits {
    std::size_t treeAllowance;
    std::size_t treePerByte;
    std::size_t textAllowance;
    std::size_t textPerByte;
};

inline constexpr BudgetLimits kDefaultBudget{std::size_t{32} << 20, 3, std::size_t{8} << 20, 1};

class ExpansionBudget {
public:
    ExpansionBudget() = default;
    explicit ExpansionBudget(const BudgetLimits& limits) : limits_(limits) {}

    void addBytesRead(std::size_t n) { bytesRead_ += n; }

    // `treeBytes` is all the tree holds, its text included.
    [[nodiscard]] bool allows(std::size_t treeBytes, std::size_t textBytes) const
    {
        return treeBytes <= limits_.treeAllowance + limits_.treePerByte * bytesRead_ &&
               textBytes <= limits_.textAllowance + limits_.textPerByte * bytesRead_;
    }

private:
    BudgetLimits limits_ = kDefaultBudget;
    std::size_t bytesRead_ = 0;
};

} // namespace roster
