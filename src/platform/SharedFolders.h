// Whether users other than this one may change the folders a file is reached through: rename,
// remove or put files beside it. A program that replaces itself by name does so only where
// nobody else can swap a name under it.
#pragma once

#include <string>
#include <string_view>

namespace plat::fs {

struct SharedFolder {
    std::u16string folder;  // the folder others may change; empty when there is none
    std::u16string why;     // who may, in words ("any user may write to it")
    bool holdsPath = false; // it is the folder the file itself is in
    bool unknown = false;   // whether others may could not be told (its access list could not be read)
};

// The first folder, from the one that holds path up to the root, that users other than this
// process's (and the system's administrator) may change: one that is another user's, or that
// others may write through its mode, its group (unless the group is its owner's alone) or its
// access list; one whose access list cannot be read counts too, as unknown. A folder that lets
// only owners remove and rename (sticky) is no share for what stands in it that is this user's
// own (the file at path), or the administrator's (a folder on the way). The folders on the path as given and on the path its links lead to are both looked at.
SharedFolder FolderSharedWithOthers(std::u16string_view path);

}  // namespace plat::fs
