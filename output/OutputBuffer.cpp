#include "OutputBuffer.h"

#include <algorithm>
#include <cerrno>

namespace output {

OutputBuffer::OutputBuffer(std::FILE* out) : out_(out)
{
    // Room for a last record past the mark, so that a stream's buffer seldom grows.
    if (out_)
        buffer_.resize(kFlushAt * 2);
}

OutputBuffer::~OutputBuffer()
{
    flush();
}

void OutputBuffer::grow(std::size_t n)
{
    buffer_.resize(std::max(buffer_.size() * 2, used_ + n));
}

void OutputBuffer::flush()
{
    if (!out_)
        return;
    if (used_ > 0 && std::fwrite(buffer_.data(), 1, used_, out_) != used_ && writeError_ == 0)
        writeError_ = errno != 0 ? errno : EIO;
    used_ = 0;
}

std::string OutputBuffer::take()
{
    std::string output(buffer_.data(), used_);
    used_ = 0;
    return output;
}

} // namespace output
