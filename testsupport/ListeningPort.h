#pragma once

#include "Eventually.h"

#include <QProcess>
#include <QtGlobal>

#include <filesystem>
#include <fstream>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <system_error>

namespace testsupport {

// The TCP ports that process `pid` listens on, as the kernel lists them: the listening sockets of
// /proc/net/tcp and tcp6 that are among the process's open files.
//
// A program the tests start is told port 0 and found here, never given a port "free a moment
// ago": with tests running in parallel, another test, or an outgoing connection given that port
// as its own end, can take it before the program binds it, and the program fails to listen.
[[nodiscard]] inline std::set<quint16> listeningPorts(qint64 pid)
{
    std::set<std::string> sockets;
    std::error_code error;
    // A process that has ended, or ends meanwhile, has no files left to list.
    for (std::filesystem::directory_iterator fd("/proc/" + std::to_string(pid) + "/fd", error), end;
         !error && fd != end; fd.increment(error)) {
        const std::string target = std::filesystem::read_symlink(fd->path(), error).string();
        if (!error && target.starts_with("socket:[") && target.ends_with(']'))
            sockets.insert(target.substr(8, target.size() - 9));
        error.clear();
    }
    std::set<quint16> ports;
    for (const char* table : {"/proc/net/tcp", "/proc/net/tcp6"}) {
        std::ifstream file(table);
        std::string line;
        std::getline(file, line); // the column headings
        while (std::getline(file, line)) {
            // sl local_address rem_address st tx_queue:rx_queue tr:tm->when retrnsmt uid timeout inode
            std::istringstream fields(line);
            std::string slot, local, remote, state, queues, timer, retransmits, uid, timeout, inode;
            fields >> slot >> local >> remote >> state >> queues >> timer >> retransmits >> uid >> timeout >> inode;
            const std::size_t colon = local.rfind(':');
            if (!fields || state != "0A" || sockets.count(inode) == 0 || colon == std::string::npos)
                continue;
            const unsigned long port = std::stoul(local.substr(colon + 1), nullptr, 16);
            if (port <= 0xffff)
                ports.insert(static_cast<quint16>(port));
        }
    }
    return ports;
}

// Waits until `process` listens on one port, and returns it; none if the process ends first or
// does not listen within `timeout` milliseconds.
[[nodiscard]] inline std::optional<quint16> waitForListeningPort(const QProcess& process, int timeout = kPatience)
{
    std::set<quint16> ports;
    eventually([&] {
        if (process.state() != QProcess::Running)
            return true;
        ports = listeningPorts(process.processId());
        return !ports.empty();
    }, timeout);
    if (process.state() != QProcess::Running || ports.size() != 1)
        return std::nullopt;
    return *ports.begin();
}

} // namespace testsupport
