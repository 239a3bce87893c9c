// A folder of this process's own under another (a name no other process has, readable by its
// owner alone), and its removal with whatever was made in it.
#pragma once

#include <string>
#include <string_view>

namespace plat::fs {

// Makes a new folder in parent named prefix and six characters chosen to be unique; its path
// ending in '/', or empty with error set (the system's error number) when it cannot be made.
std::u16string MakeFolderOfOwn(std::u16string_view parent, std::u16string_view prefix, int& error);

// Removes the folder and everything in it. Links in it are removed as links, never followed,
// and nothing on another file system mounted inside is touched. False when anything stayed.
bool RemoveTree(std::u16string_view folder);

}  // namespace plat::fs
