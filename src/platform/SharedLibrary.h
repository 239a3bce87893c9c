// A system library opened the first time it is needed rather than when the program starts: the
// network and music libraries, with everything they pull in, cost every start tens of
// milliseconds before the first line of the game runs.
#pragma once

#include <mutex>
#include <string>

namespace plat {

class SharedLibrary {
public:
    explicit SharedLibrary(const char* soname) : soname_(soname) {}
    SharedLibrary(const SharedLibrary&) = delete;
    SharedLibrary& operator=(const SharedLibrary&) = delete;

    // Opens the library once (any thread may ask) and hands each symbol to bind(name) -> bool;
    // false, with the reason in words, when the library or one of its symbols is missing.
    template <typename Bind>
    bool Load(Bind bind, std::string& error) {
        std::call_once(once_, [&] {
            loaded_ = Open() && bind();
            if (!loaded_ && why_.empty()) why_ = "the system library " + std::string(soname_) + " lacks a function the game calls";
        });
        if (!loaded_) error = why_;
        return loaded_;
    }
    // The address of a symbol of the opened library; null when it has none.
    void* Symbol(const char* name) const;

private:
    bool Open();

    const char* soname_;
    void* handle_ = nullptr;
    std::once_flag once_;
    bool loaded_ = false;
    std::string why_;
};

// Binds a function pointer to the library's symbol of that name; false when there is none.
template <typename Function>
bool BindSymbol(const SharedLibrary& library, Function*& function, const char* name) {
    function = reinterpret_cast<Function*>(library.Symbol(name));
    return function != nullptr;
}

// A library and the table of its functions the game calls, bound when first loaded.
template <typename Api>
class LibraryFunctions {
public:
    explicit LibraryFunctions(const char* soname) : library_(soname) {}
    // bind(library, api) binds every function (and readies the library): false when it cannot.
    template <typename Bind>
    bool Load(Bind bind, std::string& error) {
        return library_.Load([&] { return bind(library_, api_); }, error);
    }
    // Only after Load said yes.
    const Api& Functions() const { return api_; }

private:
    SharedLibrary library_;
    Api api_{};
};

}  // namespace plat
