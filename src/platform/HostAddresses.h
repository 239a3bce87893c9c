// This machine's own IPv4 addresses and the system's name resolver.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace plat::net {

// The IPv4 addresses (host order) of adapters that are up, running and not loopback, leaving out
// 127.0.0.0/8, 169.254.0.0/16 and 0.0.0.0; at most maxCount. Empty when the system will not say.
std::vector<uint32_t> ListIPv4Adapters(std::size_t maxCount);

// The first IPv4 address (host order) the resolver gives for the host, asked for datagram use.
bool ResolveIPv4(const std::string& host, uint32_t& ip);

}  // namespace plat::net
