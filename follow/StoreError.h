#pragma once

#include <string>

namespace follow {

// Why a recording could not be opened or written; `message` is one line, naming the file.
struct StoreError {
    enum class Kind {
        Busy,          // another recorder holds the file
        NotARecording, // a text file, another program's SQLite file
        Damaged,       // an SQLite file whose pages don't read
        Newer,         // written by a newer version of the program
        Unavailable,   // missing (for a reader), or can't be opened or created
        Write,         // a load that couldn't be written: a full disk, a read-only file
    };
    Kind kind;
    std::string message;
};

} // namespace follow
