#include "platform/MessageBox.h"

#include <SDL2/SDL.h>

#include <cstdio>
#include <string>

#include "platform/Text.h"

namespace plat {

void ShowMessageBox(std::u16string_view text, std::u16string_view title, MessageIcon icon) {
    const std::string body = Utf16ToUtf8(text);
    const std::string caption = Utf16ToUtf8(title);
    const Uint32 flags = icon == MessageIcon::kError     ? SDL_MESSAGEBOX_ERROR
                         : icon == MessageIcon::kWarning ? SDL_MESSAGEBOX_WARNING
                                                         : SDL_MESSAGEBOX_INFORMATION;
    if (SDL_ShowSimpleMessageBox(flags, caption.c_str(), body.c_str(), nullptr) == 0) return;
    std::fprintf(stderr, "%s: %s\n", caption.c_str(), body.c_str());
}

}  // namespace plat
