// Things that are no file where a test's file should be, made in the test's own scratch folder: a
// character device and a block device (each one of the test's own, never the system's: a save that
// moved, replaced or wrote it would show here and harm nothing), a named pipe and a socket. Making
// a device needs root, which the tests have in CI.
#pragma once

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "support/NamedPipe.h"

namespace fyqtest {

// The device the nodes are: the null device's numbers, so that a write that reached it is lost.
inline dev_t TestDeviceNumber() { return makedev(1, 3); }

// A block device no driver of this machine answers to: the first major number of those kept for
// local use that /proc/devices does not list, so that opening it fails and a write that reached it
// would do nothing.
inline dev_t TestBlockDeviceNumber() {
    std::set<unsigned> used;
    std::ifstream devices("/proc/devices");
    bool block = false;
    for (std::string line; std::getline(devices, line);) {
        if (line.rfind("Block devices:", 0) == 0) block = true;
        else if (block && !line.empty()) used.insert(static_cast<unsigned>(std::stoul(line)));
    }
    unsigned number = 240;
    while (number < 254 && used.count(number) != 0) ++number;
    return makedev(number, 0);
}

inline bool CanMakeDevices() { return ::geteuid() == 0; }

inline bool MakeDeviceNode(const std::filesystem::path& path) {
    return ::mknod(path.c_str(), S_IFCHR | 0666, TestDeviceNumber()) == 0;
}

inline bool MakeBlockDeviceNode(const std::filesystem::path& path) {
    return ::mknod(path.c_str(), S_IFBLK | 0666, TestBlockDeviceNumber()) == 0;
}

// A socket bound at path (the descriptor is closed: the name stays).
inline bool MakeSocketNode(const std::filesystem::path& path) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (path.native().size() >= sizeof address.sun_path) return false;
    std::strcpy(address.sun_path, path.c_str());
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    if (fd < 0) return false;
    const bool bound = ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    ::close(fd);
    return bound;
}

enum class NodeKind { kDevice, kBlockDevice, kPipe, kSocket };

// The kinds this process can make: a device only as root. A test that loops over them ends, for
// an ordinary user, by skipping with that reason, so that its run says what it left out.
inline std::vector<NodeKind> NodeKindsHere() {
    if (CanMakeDevices()) return {NodeKind::kDevice, NodeKind::kBlockDevice, NodeKind::kPipe, NodeKind::kSocket};
    return {NodeKind::kPipe, NodeKind::kSocket};
}

inline bool MakeNode(NodeKind kind, const std::filesystem::path& path) {
    switch (kind) {
        case NodeKind::kDevice: return MakeDeviceNode(path);
        case NodeKind::kBlockDevice: return MakeBlockDeviceNode(path);
        case NodeKind::kPipe: return MakeNamedPipe(path);
        case NodeKind::kSocket: return MakeSocketNode(path);
    }
    return false;
}

// What stands at path itself (no link followed), in words, for a check that it is still the node
// that was made: "device 1:3", "block device 240:0", "pipe", "socket", "file", "link", "folder" or
// "nothing".
inline std::string NumbersOf(dev_t device) {
    return std::to_string(major(device)) + ":" + std::to_string(minor(device));
}

inline std::string NodeAt(const std::filesystem::path& path) {
    struct stat st;
    if (::lstat(path.c_str(), &st) != 0) return "nothing";
    if (S_ISCHR(st.st_mode)) return "device " + NumbersOf(st.st_rdev);
    if (S_ISBLK(st.st_mode)) return "block device " + NumbersOf(st.st_rdev);
    if (S_ISFIFO(st.st_mode)) return "pipe";
    if (S_ISSOCK(st.st_mode)) return "socket";
    if (S_ISREG(st.st_mode)) return "file";
    if (S_ISLNK(st.st_mode)) return "link";
    if (S_ISDIR(st.st_mode)) return "folder";
    return "something else";
}

inline std::string NodeMade(NodeKind kind) {
    switch (kind) {
        case NodeKind::kDevice: return "device 1:3";
        case NodeKind::kBlockDevice: return "block device " + NumbersOf(TestBlockDeviceNumber());
        case NodeKind::kPipe: return "pipe";
        case NodeKind::kSocket: return "socket";
    }
    return "";
}

// The words the game gives for each.
inline const char* NodeInWords(NodeKind kind) {
    switch (kind) {
        case NodeKind::kDevice:
        case NodeKind::kBlockDevice: return "a device stands in its place";
        case NodeKind::kPipe: return "a named pipe stands in its place";
        case NodeKind::kSocket: return "a socket stands in its place";
    }
    return "";
}

}  // namespace fyqtest
