#include "InputBytes.h"

#include <algorithm>
#include <cerrno>
#include <unistd.h>

InputBytes InputBytes::readAll(int fd, std::size_t limit)
{
    constexpr std::size_t kChunk = std::size_t{64} << 10;
    InputBytes input;
    // The whole limit at once, as address space only: a page costs memory once a read fills
    // it. Grown as it fills instead, the string would double past the limit, and the copy
    // beside the old buffer would take twice what was read.
    input.bytes.reserve(limit);
    for (;;) {
        const std::size_t had = input.bytes.size();
        // At the limit, one byte more, read aside, tells an input of exactly the limit from a
        // longer one.
        char probe = 0;
        const std::size_t room = std::min(kChunk, limit - had);
        input.bytes.resize(had + room);
        char* into = room > 0 ? input.bytes.data() + had : &probe;
        ssize_t n = 0;
        do
            n = ::read(fd, into, std::max<std::size_t>(room, 1));
        while (n < 0 && errno == EINTR);
        const int readError = n < 0 ? errno : 0;
        input.bytes.resize(had + std::min(room, static_cast<std::size_t>(std::max<ssize_t>(n, 0))));
        if (readError != 0) {
            input.error = readError;
            return input;
        }
        if (n == 0)
            return input;
        if (room == 0) {
            input.tooLarge = true;
            return input;
        }
    }
}
