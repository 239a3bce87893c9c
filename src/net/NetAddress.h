// An IPv4 address and port in host order, and its text form "a.b.c.d:port".
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "foundation/TString.h"

struct NetAddress {
    uint32_t ip = 0;    // 127.0.0.1 is 0x7F000001
    uint16_t port = 0;

    bool operator==(const NetAddress& other) const { return ip == other.ip && port == other.port; }
    bool operator!=(const NetAddress& other) const { return !(*this == other); }
};

constexpr uint32_t kLoopbackIp = 0x7F000001;

// A port written as one to five decimal digits and nothing else, 1..65535.
bool ReadPortText(std::u16string_view digits, uint16_t& port);

// Reads "host:port": the port after the last colon (1..65535); an empty host or "localhost" is
// this machine, else the host is four numbers 0..255 with points between them (names are not
// looked up). On failure, when given, message says what is wrong with the text.
bool ParseNetAddress(const WCHAR* text, NetAddress* out, CTString* message = nullptr);

// "%u.%u.%u.%u:%u".
CTString FormatNetAddress(const NetAddress& address);
// The same as a narrow (UTF-8) text.
std::string Narrow(const NetAddress& address);
