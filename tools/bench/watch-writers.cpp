// How vardello-dump --watch --json follows a server that writes its roster the hard ways: the
// records it prints per minute while a whole new file is renamed over the roster every few
// milliseconds, and how many records mix two versions while the file is written in place, in
// pieces with pauses between them (there should be none).
//
//   watch-writers DUMP rename PLAYERS EVERY_MS SECONDS
//   watch-writers DUMP pieces PLAYERS PIECE_BYTES SHORTEST_MS LONGEST_MS VERSIONS

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <random>
#include <set>
#include <signal.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// Every name carries the version's number, and versions of one size have one length.
std::string version(int number, long players)
{
    char tag[8];
    std::snprintf(tag, sizeof tag, "v%03d-", number % 1000);
    std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<vardello>\n  <servername>Hvozd</servername>\n"
                      "  <owner>Ota</owner>\n  <maxplayers>64</maxplayers>\n  <players>\n";
    char name[24];
    for (long i = 0; i < players; ++i) {
        std::snprintf(name, sizeof name, "%06ld", i);
        xml += std::string("    <player><name>") + tag + name +
               "</name><level>10</level><race>1</race><class>1</class><zone>Z</zone><map>0</map>"
               "<honor>5</honor></player>\n";
    }
    return xml + "  </players>\n</vardello>\n";
}

bool writeWhole(const std::string& path, const std::string& bytes)
{
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file)
        return false;
    const bool whole = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    return std::fclose(file) == 0 && whole;
}

// The dump as a child whose standard output this process reads.
struct Dump {
    pid_t pid = -1;
    int out = -1;
};

Dump startDump(const char* program, const std::string& path)
{
    int pipeFds[2];
    if (::pipe(pipeFds) != 0)
        return {};
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(pipeFds[1], STDOUT_FILENO);
        ::close(pipeFds[0]);
        ::close(pipeFds[1]);
        ::execl(program, program, "--watch", "--json", path.c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ::close(pipeFds[1]);
    return {pid, pipeFds[0]};
}

// Reads whole lines as they come, for `until` or until the dump ends.
class Lines {
public:
    explicit Lines(int fd) : fd_(fd) {}
    // The next line, or false at the end.
    bool next(std::string& line)
    {
        for (;;) {
            const std::size_t end = buffer_.find('\n');
            if (end != std::string::npos) {
                line = buffer_.substr(0, end);
                buffer_.erase(0, end + 1);
                return true;
            }
            char chunk[1 << 16];
            const ssize_t n = ::read(fd_, chunk, sizeof chunk);
            if (n <= 0)
                return false;
            buffer_.append(chunk, static_cast<std::size_t>(n));
        }
    }

private:
    int fd_;
    std::string buffer_;
};

// -1: a failure; -2: rows of more than one version; else the one version's number.
int judge(const std::string& record)
{
    if (record.find("\"failure\": null") == std::string::npos)
        return -1;
    std::set<std::string> tags;
    for (std::size_t at = 0; (at = record.find("\"name\": \"v", at)) != std::string::npos; at += 10)
        tags.insert(record.substr(at + 9, 4));
    return tags.size() == 1 ? std::atoi(tags.begin()->c_str() + 1) : -2;
}

int usage()
{
    std::fputs("usage: watch-writers DUMP rename PLAYERS EVERY_MS SECONDS\n"
               "       watch-writers DUMP pieces PLAYERS PIECE_BYTES SHORTEST_MS LONGEST_MS VERSIONS\n",
               stderr);
    return 2;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 4)
        return usage();
    const std::string mode = argv[2];
    const long players = std::atol(argv[3]);
    char folder[] = "/tmp/watch-writers-XXXXXX";
    if (!::mkdtemp(folder))
        return 1;
    const std::string path = std::string(folder) + "/vardello.xml";
    const std::string next = path + ".next";
    std::vector<std::string> versions;
    const int turns = mode == "rename" ? 8 : (argc > 7 ? std::atoi(argv[7]) + 1 : 0);
    if ((mode == "rename" && argc != 6) || (mode == "pieces" && argc != 8) || turns <= 1)
        return usage();
    for (int number = 0; number < turns; ++number)
        versions.push_back(version(number, players));
    if (!writeWhole(path, versions[0]))
        return 1;
    const Dump dump = startDump(argv[1], path);
    if (dump.pid < 0)
        return 1;
    Lines lines(dump.out);
    std::string line;
    if (!lines.next(line) || judge(line) != 0)
        return 1;

    std::atomic<bool> stop{false};
    std::thread writer;
    Clock::time_point until;
    if (mode == "rename") {
        const auto every = std::chrono::milliseconds(std::atol(argv[4]));
        until = Clock::now() + std::chrono::seconds(std::atol(argv[5]));
        writer = std::thread([&] {
            for (int number = 1; !stop; ++number) {
                if (!writeWhole(next, versions[static_cast<std::size_t>(number % turns)]) ||
                    std::rename(next.c_str(), path.c_str()) != 0)
                    return;
                std::this_thread::sleep_for(every);
            }
        });
    } else {
        const std::size_t piece = static_cast<std::size_t>(std::atol(argv[4]));
        std::uniform_int_distribution<long> pauses(std::atol(argv[5]), std::atol(argv[6]));
        until = Clock::time_point::max();
        writer = std::thread([&, piece, pauses]() mutable {
            std::mt19937 random(7);
            for (int number = 1; number < turns && !stop; ++number) {
                const int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
                const std::string& bytes = versions[static_cast<std::size_t>(number)];
                for (std::size_t at = 0; fd >= 0 && at < bytes.size() && !stop; at += piece) {
                    if (at > 0)
                        std::this_thread::sleep_for(std::chrono::milliseconds(pauses(random)));
                    if (::pwrite(fd, bytes.data() + at, std::min(piece, bytes.size() - at), static_cast<off_t>(at)) < 0)
                        break;
                }
                ::close(fd);
                std::this_thread::sleep_for(std::chrono::seconds(2));
            }
            // The dump prints the last version once it is quiet; its end ends the count.
            std::this_thread::sleep_for(std::chrono::seconds(2));
            ::kill(dump.pid, SIGTERM);
        });
    }

    const Clock::time_point began = Clock::now();
    int records = 0, torn = 0, failures = 0;
    double longestGap = 0;
    Clock::time_point last = began;
    if (mode == "rename") {
        // Past the end, the next record ends the count.
        std::thread([&] {
            std::this_thread::sleep_until(until);
            stop = true;
            ::kill(dump.pid, SIGTERM);
        }).detach();
    }
    while (lines.next(line)) {
        const Clock::time_point now = Clock::now();
        if (now > until)
            break;
        const int verdict = judge(line);
        ++records;
        failures += verdict == -1;
        torn += verdict == -2;
        longestGap = std::max(longestGap, std::chrono::duration<double>(now - last).count());
        last = now;
    }
    stop = true;
    writer.join();
    ::kill(dump.pid, SIGTERM);
    ::waitpid(dump.pid, nullptr, 0);
    const double seconds = std::chrono::duration<double>(std::min(Clock::now(), until) - began).count();
    std::printf("%s, %ld players: %d records in %.1f s (%.1f a minute), longest gap %.2f s, %d failures, %d "
                "mixing two versions\n",
                mode.c_str(), players, records, seconds, records / seconds * 60, longestGap, failures, torn);
    std::remove(next.c_str());
    std::remove(path.c_str());
    ::rmdir(folder);
    return 0;
}
