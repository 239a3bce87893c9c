/*
 * Lists this machine's IPv4 addresses and resolves a host name to one; both walk a linked list the
 * system allocates, turn addresses to host order and free the list before returning.
 */
#include "platform/HostAddresses.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <cstring>

namespace plat::net {

namespace {

bool IsUsableHomeAddress(uint32_t ip) {
    return ip != 0 && (ip >> 24) != 127 && (ip >> 16) != 0xA9FE;
}

}  // namespace

std::vector<uint32_t> ListIPv4Adapters(std::size_t maxCount) {
    std::vector<uint32_t> addresses;
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0) return addresses;
    for (ifaddrs* entry = list; entry != nullptr && addresses.size() < maxCount; entry = entry->ifa_next) {
        // An interface can be listed without an address, so the null test must come before the
        // family is read.
        if (entry->ifa_addr == nullptr || entry->ifa_addr->sa_family != AF_INET) continue;
        const unsigned flags = entry->ifa_flags;
        if ((flags & IFF_UP) == 0 || (flags & IFF_RUNNING) == 0 || (flags & IFF_LOOPBACK) != 0) continue;
        sockaddr_in in;
        std::memcpy(&in, entry->ifa_addr, sizeof in);
        const uint32_t ip = ntohl(in.sin_addr.s_addr);
        if (IsUsableHomeAddress(ip)) addresses.push_back(ip);
    }
    freeifaddrs(list);
    return addresses;
}

// ip is written only when an answer is found; on failure the caller's value stays as it was.
bool ResolveIPv4(const std::string& host, uint32_t& ip) {
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_DGRAM;
    addrinfo* answers = nullptr;
    if (getaddrinfo(host.c_str(), nullptr, &hints, &answers) != 0 || answers == nullptr) return false;
    bool found = false;
    for (addrinfo* a = answers; a != nullptr; a = a->ai_next) {
        if (a->ai_family != AF_INET || a->ai_addr == nullptr) continue;
        sockaddr_in in;
        std::memcpy(&in, a->ai_addr, sizeof in);
        ip = ntohl(in.sin_addr.s_addr);
        found = true;
        break;
    }
    freeaddrinfo(answers);
    return found;
}

}  // namespace plat::net
