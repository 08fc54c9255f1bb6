#include "PeekedSource.h"

#include "LoadError.h"

#include <algorithm>
#include <cstring>
#include <string_view>
#include <utility>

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
    // A byte-order mark, or "<?" as UTF-16: the two ways the parser knows UTF-16 from the first bytes.
    const std::string_view head(head_.data(), headSize_);
    utf16_ = head.starts_with("\xFF\xFE") || head.starts_with("\xFE\xFF") ||
             head == std::string_view("<\0?\0", 4) || head == std::string_view("\0<\0?", 4);
}

bool PeekedSource::startsWithByteOrderMark() const
{
    const std::string_view head(head_.data(), headSize_);
    return head.starts_with("\xEF\xBB\xBF") || head.starts_with("\xFF\xFE") || head.starts_with("\xFE\xFF");
}

int PeekedSource::read(char* out, int length)
{
    // Pieces of one byte (the parser asks for thousands) would leave no room to hold one back.
    if (!utf16_ || length < 2)
        return readThrough(out, length);
    // What has been handed on is always whole code units; an odd byte waits for its partner.
    for (;;) {
        // Nothing may be written past what is returned: the parser reads its
        // buffer up to a NUL that stands just after the bytes it was given.
        const int offset = held_ ? 1 : 0;
        const int got = readThrough(out + offset, length - offset);
        if (got <= 0)
            return got; // a byte still held is half a code unit: the source ends before it
        if (held_)
            out[0] = *std::exchange(held_, std::nullopt);
        int n = got + offset;
        if (n % 2 != 0)
            held_ = out[--n];
        if (n > 0)
            return n;
    }
}

int PeekedSource::readThrough(char* out, int length)
{
    if (headNext_ == headSize_)
        return source_.read(out, length);
    const std::size_t n = std::min(headSize_ - headNext_, static_cast<std::size_t>(std::max(length, 0)));
    std::memcpy(out, head_.data() + headNext_, n);
    headNext_ += n;
    return static_cast<int>(n);
}

} // namespace roster
