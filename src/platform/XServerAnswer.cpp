#include "platform/XServerAnswer.h"

#include <X11/Xauth.h>
#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <utility>

#include "platform/SharedLibrary.h"

namespace plat {
namespace {

// Of a reason longer than this, the rest is left unread: it is said to a person, who reads the
// start of it.
constexpr size_t kMostReasonBytes = 1024;

enum class Connected { kNo, kPending, kYes };

using Deadline = std::chrono::steady_clock::time_point;

// What is left of the wait, for poll: 0 once it is over.
int MsLeft(Deadline until) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
    return static_cast<int>(std::max<std::chrono::milliseconds::rep>(left.count(), 0));
}

struct Fd {
    int fd = -1;
    ~Fd() {
        if (fd >= 0) ::close(fd);
    }
};

// Connects within the wait; the socket stays non-blocking. A connection still pending when the
// wait ends (a server whose queue of connections stays full, a host that drops them) is not a
// refusal: the X library's own would wait as long as it lasts.
Connected ConnectWithin(Fd& s, int family, int type, int protocol, const sockaddr* address, socklen_t length,
                        Deadline until) {
    s.fd = ::socket(family, type | SOCK_CLOEXEC | SOCK_NONBLOCK, protocol);
    if (s.fd < 0) return Connected::kNo;
    for (;;) {
        if (::connect(s.fd, address, length) == 0) return Connected::kYes;
        // A local server's full queue turns a connection away for now: asked again until the wait ends.
        if (errno == EAGAIN && family == AF_UNIX) {
            if (MsLeft(until) == 0) return Connected::kPending;
            ::poll(nullptr, 0, std::min(MsLeft(until), 50));
            continue;
        }
        if (errno == EINTR) continue;
        if (errno != EINPROGRESS) return Connected::kNo;
        break;
    }
    pollfd ready{s.fd, POLLOUT, 0};
    int polled = 0;
    while ((polled = ::poll(&ready, 1, MsLeft(until))) < 0 && errno == EINTR) {
    }
    if (polled == 0) return Connected::kPending;
    if (polled != 1) return Connected::kNo;
    int error = 0;
    socklen_t size = sizeof error;
    return ::getsockopt(s.fd, SOL_SOCKET, SO_ERROR, &error, &size) == 0 && error == 0 ? Connected::kYes
                                                                                       : Connected::kNo;
}

Connected ConnectLocal(Fd& s, const std::string& number, Deadline until) {
    const std::string path = "/tmp/.X11-unix/X" + number;
    // The abstract name first, as the X library tries it, then the file.
    for (const bool abstract : {true, false}) {
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        const size_t offset = abstract ? 1 : 0;
        if (path.size() + offset >= sizeof address.sun_path) return Connected::kNo;
        std::memcpy(address.sun_path + offset, path.data(), path.size());
        const auto length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + offset + path.size() + (abstract ? 0 : 1));
        Fd attempt;
        const Connected connected =
            ConnectWithin(attempt, AF_UNIX, SOCK_STREAM, 0, reinterpret_cast<sockaddr*>(&address), length, until);
        if (connected != Connected::kNo) {
            s.fd = attempt.fd;
            attempt.fd = -1;
            return connected;
        }
    }
    return Connected::kNo;
}

Connected ConnectTcp(Fd& s, const std::string& host, const std::string& number, Deadline until) {
    addrinfo hints{};
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    const std::string port = std::to_string(6000 + std::stoi(number));
    if (::getaddrinfo(host.c_str(), port.c_str(), &hints, &found) != 0) return Connected::kNo;
    Connected connected = Connected::kNo;
    for (addrinfo* a = found; a != nullptr && connected == Connected::kNo; a = a->ai_next) {
        Fd attempt;
        connected = ConnectWithin(attempt, a->ai_family, a->ai_socktype, a->ai_protocol, a->ai_addr, a->ai_addrlen, until);
        if (connected != Connected::kNo) {
            s.fd = attempt.fd;
            attempt.fd = -1;
        }
    }
    ::freeaddrinfo(found);
    return connected;
}

enum class Read { kAll, kClosed, kTimedOut };

// Reads exactly size bytes before the deadline.
Read ReadAll(int fd, uint8_t* bytes, size_t size, Deadline until) {
    size_t got = 0;
    while (got < size) {
        pollfd ready{fd, POLLIN, 0};
        const int polled = ::poll(&ready, 1, MsLeft(until));
        if (polled == 0) return Read::kTimedOut;
        if (polled < 0) {
            if (errno == EINTR) continue;
            return Read::kClosed;
        }
        const ssize_t n = ::read(fd, bytes + got, size - got);
        if (n <= 0) return Read::kClosed;
        got += static_cast<size_t>(n);
    }
    return Read::kAll;
}

// The display's number and where it is; false when DISPLAY cannot be read.
bool ReadDisplay(const std::string& display, std::string& protocol, std::string& host, std::string& number) {
    // [protocol/][host]:number[.screen]
    std::string rest = display;
    protocol.clear();
    if (const size_t slash = rest.find('/'); slash != std::string::npos && rest.find(':') > slash) {
        protocol = rest.substr(0, slash);
        rest = rest.substr(slash + 1);
    }
    const size_t colon = rest.rfind(':');
    if (colon == std::string::npos) return false;
    host = rest.substr(0, colon);
    number = rest.substr(colon + 1);
    number = number.substr(0, number.find('.'));
    return !number.empty() && number.size() <= 5 && number.find_first_not_of("0123456789") == std::string::npos;
}

struct XauApi {
    decltype(&::XauFileName) XauFileName = nullptr;
    decltype(&::XauReadAuth) XauReadAuth = nullptr;
    decltype(&::XauDisposeAuth) XauDisposeAuth = nullptr;
};

LibraryFunctions<XauApi>& Xau() {
    static LibraryFunctions<XauApi> library("libXau.so.6");
    return library;
}

}  // namespace

XServerAnswer AskXServer(const std::string& display, std::string& reason, std::chrono::milliseconds wait,
                         int* kept) {
    reason.clear();
    std::string protocol, host, number;
    if (!ReadDisplay(display, protocol, host, number)) return XServerAnswer::kNone;
    Fd s;
    const bool local = protocol == "unix" || (protocol.empty() && (host.empty() || host == "unix"));
    const Deadline connectBy = std::chrono::steady_clock::now() + wait;
    const Connected connected = local ? ConnectLocal(s, number, connectBy) : ConnectTcp(s, host, number, connectBy);
    if (connected == Connected::kNo) return XServerAnswer::kNone;
    if (connected == Connected::kPending) return XServerAnswer::kSilent;

    // The connection set-up of the X protocol 11.0, little-endian, with no credentials.
    const uint8_t hello[12] = {'l', 0, 11, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    if (::send(s.fd, hello, sizeof hello, MSG_NOSIGNAL) != static_cast<ssize_t>(sizeof hello)) return XServerAnswer::kNone;
    const auto until = std::chrono::steady_clock::now() + wait;
    uint8_t head[8];
    // A server that has not said all of its answer in time has not answered (the X library would
    // wait for the rest); one that closes the connection first has turned the knock away.
    const Read headRead = ReadAll(s.fd, head, sizeof head, until);
    if (headRead == Read::kTimedOut) return XServerAnswer::kSilent;
    if (headRead == Read::kClosed) return XServerAnswer::kRefused;
    if (head[0] == 1) {
        if (kept != nullptr) std::swap(*kept, s.fd);
        return XServerAnswer::kAccepted;
    }
    // Failed: the reason's length is in the head; asked to authenticate: the reason is the rest.
    const size_t extra = static_cast<size_t>(head[6] | (head[7] << 8)) * 4;
    const size_t length = std::min(head[0] == 0 ? std::min<size_t>(head[1], extra) : extra, kMostReasonBytes);
    std::string text(length, '\0');
    const Read reasonRead = length > 0 ? ReadAll(s.fd, reinterpret_cast<uint8_t*>(text.data()), length, until) : Read::kAll;
    if (reasonRead == Read::kTimedOut) return XServerAnswer::kSilent;
    if (length > 0 && reasonRead == Read::kAll) {
        text = text.substr(0, text.find('\0'));
        while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
        reason = text;
    }
    return XServerAnswer::kRefused;
}

bool XCredentialsMayApply(const std::string& display) {
    std::string protocol, host, number;
    if (!ReadDisplay(display, protocol, host, number)) return true;
    std::string error;
    const bool loaded = Xau().Load(
        [](const SharedLibrary& library, XauApi& api) {
            return BindSymbol(library, api.XauFileName, "XauFileName") &&
                   BindSymbol(library, api.XauReadAuth, "XauReadAuth") &&
                   BindSymbol(library, api.XauDisposeAuth, "XauDisposeAuth");
        },
        error);
    if (!loaded) return true;
    const XauApi& xau = Xau().Functions();
    // The file the X library reads; none, or none to be opened, and it brings nothing.
    const char* name = xau.XauFileName();
    if (name == nullptr) return false;
    std::FILE* file = std::fopen(name, "rbe");
    if (file == nullptr) return errno != ENOENT && errno != ENOTDIR;
    // An entry for every display (no number) or for one of this number may be the one it brings,
    // whatever the address and the kind of credential.
    bool may = false;
    while (Xauth* entry = xau.XauReadAuth(file)) {
        if (entry->number_length == 0 || std::string(entry->number, entry->number_length) == number) may = true;
        xau.XauDisposeAuth(entry);
    }
    // What cannot be read to its end may hold one.
    if (!std::feof(file)) may = true;
    std::fclose(file);
    return may;
}

}  // namespace plat
