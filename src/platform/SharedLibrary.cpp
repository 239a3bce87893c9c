/*
 * Loads a library at run time and looks up its symbols through the handle it keeps.
 */
#include "platform/SharedLibrary.h"

#include <dlfcn.h>

namespace plat {

bool SharedLibrary::Open() {
    // RTLD_NOW makes unresolved functions fail here, not at a later call.
    handle_ = ::dlopen(soname_, RTLD_NOW | RTLD_LOCAL);
    if (handle_ == nullptr) {
        const char* why = ::dlerror();
        why_ = "the system library " + std::string(soname_) + " could not be loaded" + (why ? std::string(": ") + why : "");
    }
    return handle_ != nullptr;
}

void* SharedLibrary::Symbol(const char* name) const { return handle_ ? ::dlsym(handle_, name) : nullptr; }

}  // namespace plat
