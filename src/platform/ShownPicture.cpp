// What the display shows in the game's window, asked of the X server: the picture that reached
// the window, whatever drew it and however it was presented, and the window's real size.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <mutex>

#include "platform/Window.h"
#include "platform/XlibCalls.h"

namespace plat {
namespace {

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

}  // namespace

bool Window::ServerClientSize(int32_t& width, int32_t& height) const {
    Display* display = nullptr;
    ::Window shown = 0;
    if (!xlib::WindowOf(window_, display, shown)) return false;
    XWindowAttributes attributes;
    if (!xlib::Calls().XGetWindowAttributes(display, shown, &attributes)) return false;
    width = attributes.width;
    height = attributes.height;
    return true;
}

bool Window::ReadShownPicture(PixelRows& pixels, int32_t& width, int32_t& height) const {
    pixels.clear();
    width = height = 0;
    Display* display = nullptr;
    ::Window shown = 0;
    if (!xlib::WindowOf(window_, display, shown)) return false;
    const xlib::Api& x = xlib::Calls();
    static std::mutex lock;  // the error handler is the process's
    std::lock_guard<std::mutex> hold(lock);
    XWindowAttributes attributes;
    XImage* image = nullptr;
    // A window that is not wholly on the screen cannot be read: the server refuses.
    const bool read = xlib::Unrefused(display, [&] {
        if (!x.XGetWindowAttributes(display, shown, &attributes) || attributes.map_state != IsViewable) return;
        image = x.XGetImage(display, shown, 0, 0, unsigned(attributes.width), unsigned(attributes.height), AllPlanes,
                            ZPixmap);
    });
    if (image == nullptr || !read) {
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
