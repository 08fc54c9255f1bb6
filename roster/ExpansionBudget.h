#pragma once

#include <cstddef>

namespace roster {

// How large the tree may grow for the bytes read so far, so that entity
// expansion can't turn a small file into a huge document: a fixed allowance
// plus a multiple of the input.
class ExpansionBudget {
public:
    void addBytesRead(std::size_t n)
    {
        bytesRead_ += n;
        limit_ = kAllowance + kFactor * bytesRead_;
    }

    [[nodiscard]] bool allows(std::size_t treeBytes) const { return treeBytes <= limit_; }

private:
    static constexpr std::size_t kAllowance = std::size_t{16} << 20;
    static constexpr std::size_t kFactor = 16;

    std::size_t bytesRead_ = 0;
    std::size_t limit_ = kAllowance;
};

} // namespace roster
