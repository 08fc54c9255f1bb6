#include "PeekedSource.h"

#include "LoadError.h"

#include <algorithm>
#include <cstring>
#include <string_view>

namespace roster {

PeekedSource::PeekedSource(ByteSource& source) : source_(source)
{
    while (headSize_ < head_.size()) {
        const int n = source_.read(head_.data() + headSize_, static_cast<int>(head_.size() - headSize_));
        if (n < 0)
            throw LoadError("cannot read the file", LoadFailure::ReadFailed);
        if (n == 0)
            break;
        headSize_ += static_cast<std::size_t>(n);
    }
}

bool PeekedSource::startsWithByteOrderMark() const
{
    const std::string_view head(head_.data(), headSize_);
    return head.starts_with("\xEF\xBB\xBF") || head.starts_with("\xFF\xFE") || head.starts_with("\xFE\xFF");
}

int PeekedSource::read(char* out, int length)
{
    if (headNext_ == headSize_)
        return source_.read(out, length);
    const std::size_t n = std::min(headSize_ - headNext_, static_cast<std::size_t>(std::max(length, 0)));
    std::memcpy(out, head_.data() + headNext_, n);
    headNext_ += n;
    return static_cast<int>(n);
}

} // namespace roster
