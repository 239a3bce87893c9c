// The process: its arguments, environment, id and user.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace plat {

void SetArgs(int argc, char** argv);        // kept by main
const std::vector<std::u16string>& Args();  // argv as UTF-16, the program first

// True when the variable exists (even empty); out receives its value.
bool GetEnv(const char* name, std::u16string& out);
bool GetEnvA(const char* name, std::string& out);
bool HasEnv(const char* name);

uint32_t ProcessId();
// The login name; else $USER; else "Anonymous".
std::u16string UserName();

}  // namespace plat
