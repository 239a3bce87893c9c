// The table of embedded resources, written by the build (see cmake/GenerateResources.cmake).
#pragma once

namespace plat::res::detail {

struct Entry {
    const char16_t* type;
    const char16_t* name;  // null for a numeric id
    int id;                // -1 for a named resource
    const unsigned char* begin;
    const unsigned char* end;
};

// The program's table and its size. The resource object the build makes defines it; a program
// linked without one gets the platform layer's empty table.
const Entry* Table(int& count);

}  // namespace plat::res::detail
