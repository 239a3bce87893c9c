// What the display shows in the game's window, asked of the X server: the picture that reached
// the window, whatever drew it and however it was presented, and the window's real size. libX11
// is already in the process (SDL's video opened it); it is bound here when first asked.
#include <SDL2/SDL.h>
#include <SDL2/SDL_syswm.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <mutex>

#include "platform/SharedLibrary.h"
#include "platform/Window.h"

namespace plat {
namespace {

struct XlibApi {
    decltype(&::XGetWindowAttributes) XGetWindowAttributes = nullptr;
    decltype(&::XGetImage) XGetImage = nullptr;
    decltype(&::XSync) XSync = nullptr;
    decltype(&::XSetErrorHandler) XSetErrorHandler = nullptr;
};

LibraryFunctions<XlibApi>& Xlib() {
    static LibraryFunctions<XlibApi> library("libX11.so.6");
    return library;
}

bool LoadXlib() {
    std::string error;
    return Xlib().Load(
        [](const SharedLibrary& library, XlibApi& api) {
            return BindSymbol(library, api.XGetWindowAttributes, "XGetWindowAttributes") &&
                   BindSymbol(library, api.XGetImage, "XGetImage") && BindSymbol(library, api.XSync, "XSync") &&
                   BindSymbol(library, api.XSetErrorHandler, "XSetErrorHandler");
        },
        error);
}

// A window that is not wholly on the screen cannot be read: the server answers with an error,
// which is noted here instead of ending the process.
bool g_RefusedRead = false;
int NoteRefusal(Display*, XErrorEvent*) {
    g_RefusedRead = true;
    return 0;
}

// One channel of a visual's pixel: where its mask starts and its largest value.
struct ChannelShape {
    explicit ChannelShape(unsigned long m) : mask(m) {
        while (m != 0 && (m & 1u) == 0) {
            m >>= 1;
            ++shift;
        }
        top = m;
    }
    uint32_t Of(unsigned long pixel) const { return top == 0 ? 0 : uint32_t(((pixel & mask) >> shift) * 255u / top); }
    unsigned long mask;
    int shift = 0;
    unsigned long top = 0;
};

// The display and window of an SDL window on X, with libX11 bound; false elsewhere.
bool XWindowOf(void* window, Display*& display, ::Window& shown) {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (window == nullptr || !SDL_GetWindowWMInfo(static_cast<SDL_Window*>(window), &info) ||
        info.subsystem != SDL_SYSWM_X11 || !LoadXlib())
        return false;
    display = info.info.x11.display;
    shown = info.info.x11.window;
    return true;
}

}  // namespace

bool Window::ServerClientSize(int32_t& width, int32_t& height) const {
    Display* display = nullptr;
    ::Window shown = 0;
    if (!XWindowOf(window_, display, shown)) return false;
    XWindowAttributes attributes;
    if (!Xlib().Functions().XGetWindowAttributes(display, shown, &attributes)) return false;
    width = attributes.width;
    height = attributes.height;
    return true;
}

bool Window::ReadShownPicture(PixelRows& pixels, int32_t& width, int32_t& height) const {
    pixels.clear();
    width = height = 0;
    Display* display = nullptr;
    ::Window shown = 0;
    if (!XWindowOf(window_, display, shown)) return false;
    const XlibApi& x = Xlib().Functions();
    static std::mutex lock;  // the error handler is the process's
    std::lock_guard<std::mutex> hold(lock);
    x.XSync(display, False);
    XWindowAttributes attributes;
    if (!x.XGetWindowAttributes(display, shown, &attributes) || attributes.map_state != IsViewable) return false;
    g_RefusedRead = false;
    const auto previous = x.XSetErrorHandler(NoteRefusal);
    XImage* image = x.XGetImage(display, shown, 0, 0, unsigned(attributes.width), unsigned(attributes.height),
                                AllPlanes, ZPixmap);
    x.XSync(display, False);
    x.XSetErrorHandler(previous);
    if (image == nullptr || g_RefusedRead) {
        if (image != nullptr) XDestroyImage(image);
        return false;
    }
    width = attributes.width;
    height = attributes.height;
    pixels.resize(size_t(width) * size_t(height));
    const ChannelShape red(image->red_mask), green(image->green_mask), blue(image->blue_mask);
    for (int32_t y = 0; y < height; ++y)
        for (int32_t col = 0; col < width; ++col) {
            const unsigned long p = XGetPixel(image, col, y);
            pixels[size_t(y) * size_t(width) + size_t(col)] = 0xFF000000u | (red.Of(p) << 16) | (green.Of(p) << 8) | blue.Of(p);
        }
    XDestroyImage(image);
    return true;
}

}  // namespace plat
