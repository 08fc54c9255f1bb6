#include "InputBytes.h"

#include <algorithm>
#include <cerrno>
#include <unistd.h>

InputBytes InputBytes::readAll(int fd, std::size_t limit)
{
    constexpr std::size_t kChunk = std::size_t{64} << 10;
    InputBytes input;
    for (;;) {
        const std::size_t had = input.bytes.size();
        // One byte past the limit tells an input of exactly kLimit bytes from a longer one.
        const std::size_t room = std::min(kChunk, limit + 1 - had);
        input.bytes.resize(had + room);
        ssize_t n = 0;
        do
            n = ::read(fd, input.bytes.data() + had, room);
        while (n < 0 && errno == EINTR);
        const int readError = n < 0 ? errno : 0;
        input.bytes.resize(had + static_cast<std::size_t>(std::max<ssize_t>(n, 0)));
        if (readError != 0) {
            input.error = readError;
            return input;
        }
        if (n == 0)
            return input;
        if (input.bytes.size() > limit) {
            input.tooLarge = true;
            return input;
        }
    }
}
