/*
 * Opens one window with an OpenGL context, presents a single cleared frame, leaves a mark file if
 * asked, and then waits for the quit event.
 */
#include "platform/BareWindow.h"

#include <SDL.h>
#include <epoxy/gl.h>

#include <cstdio>

namespace plat {

int RunBareWindow(int width, int height, const char* markFile) {
    if (SDL_Init(SDL_INIT_VIDEO) != 0) return 1;
    // SDL uses these attributes when it creates the window and the context, so they have to be set
    // before both.
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_Window* window = SDL_CreateWindow("bare", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, width, height,
                                          SDL_WINDOW_OPENGL | SDL_WINDOW_SHOWN);
    if (window == nullptr) return 2;
    SDL_GLContext context = SDL_GL_CreateContext(window);
    if (context == nullptr) {
        SDL_DestroyWindow(window);
        return 3;
    }
    SDL_GL_SetSwapInterval(1);
    glClearColor(0.1f, 0.1f, 0.2f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    SDL_GL_SwapWindow(window);
    // Written after the swap, so the file appears only once the frame has been handed over.
    // Failing to open it does not change the result.
    if (markFile && *markFile) {
        if (FILE* file = std::fopen(markFile, "w")) {
            std::fputs("bare window drawn\n", file);
            std::fclose(file);
        }
    }
    SDL_Event event;
    while (SDL_WaitEvent(&event)) {
        if (event.type == SDL_QUIT) break;
    }
    SDL_GL_DeleteContext(context);
    SDL_DestroyWindow(window);
    SDL_Quit();
    return 0;
}

}  // namespace plat
