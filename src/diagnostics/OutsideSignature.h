// A P-256 signature made by another implementation: Go's crypto/ecdsa, by tools/identity-vector,
// over the "session" byte string of kOutsideChallenge and kOutsidePlayer. Lower-case hex:
// the public point X then Y, and the signature r then s.
#pragma once

inline constexpr const char* kOutsidePublicPointHex =
    "6e290943a98298d40fcae135f3c7b453f53b3b6dda3b702dd73eaae112d82003"
    "8a746924345883b21aed20d14ce5ffec00c4929b0f47b2847a72e02b81736cd5";
inline constexpr const char* kOutsideSignatureHex =
    "f9694d05e4346cd787f75963593638c42ae4cb7715c1de10cbca52aab8911392"
    "8cba46cfa6907e5e2eae2ed77b35f8b4793376562c9efe55030b22a1e12a2b7d";
inline constexpr const char* kOutsideChallenge = "a challenge from Go, 32 bytes!!!";
inline constexpr const char* kOutsidePlayer = "0123456789abcdef";
