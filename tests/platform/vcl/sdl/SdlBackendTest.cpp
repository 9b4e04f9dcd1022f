#include "platform/vcl/Forms.h"
#include "platform/vcl/HeadlessBackend.h"
#include "platform/vcl/StdCtrls.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>

namespace {

SDL_Window* windowTitled(const char* title) {
    for (Uint32 id = 1; id < 64; ++id) {
        SDL_Window* w = SDL_GetWindowFromID(id);
        if (w && std::strcmp(SDL_GetWindowTitle(w), title) == 0) {
            return w;
        }
    }
    return nullptr;
}

void pushButton(SDL_Window* window, Uint32 type, int x, int y) {
    SDL_Event e{};
    e.type = type;
    e.button.windowID = SDL_GetWindowID(window);
    e.button.button = SDL_BUTTON_LEFT;
    e.button.state = type == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
    e.button.clicks = 1;
    e.button.x = x;
    e.button.y = y;
    SDL_PushEvent(&e);
}

// Serves the loop until the condition holds or a few seconds pass.
template <class F> bool serveUntil(F done) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!done() && std::chrono::steady_clock::now() < deadline) {
        Application->ProcessMessages();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return done();
}

TEST(SdlBackendTest, RealWindowShowsTheFormAndDeliversASynthesisedClick) {
    if (!std::getenv("DISPLAY")) {
        GTEST_SKIP() << "no X display; the test script runs this under xvfb-run";
    }
    auto sdl = vcl::makeSdlBackend();
    ASSERT_NE(sdl, nullptr) << SDL_GetError();
    vcl::setBackend(std::move(sdl));
    {
        TForm form(nullptr);
        form.SetCaption(u"Configuration");
        form.SetBorderStyle(bsDialog);
        form.SetPosition(poScreenCenter);
        form.SetBounds(0, 0, 240, 120);
        auto* button = new TButton(&form);
        button->SetParent(&form);
        button->SetBounds(60, 40, 90, 22);
        button->SetCaption(u"O.K");
        int clicks = 0;
        button->OnClick = [&](TObject*) {
            ++clicks;
        };
        form.Show();
        Application->ProcessMessages();

        SDL_Window* window = windowTitled("Configuration");
        ASSERT_NE(window, nullptr);
        int w = 0;
        int h = 0;
        SDL_GetWindowSize(window, &w, &h);
        EXPECT_EQ(w, 240);
        EXPECT_EQ(h, 120);
        EXPECT_FALSE(SDL_GetWindowFlags(window) & SDL_WINDOW_RESIZABLE);

        pushButton(window, SDL_MOUSEBUTTONDOWN, 70, 50);
        pushButton(window, SDL_MOUSEBUTTONUP, 70, 50);
        EXPECT_TRUE(serveUntil([&] { return clicks == 1; }));
    }
    vcl::setBackend(vcl::makeHeadlessBackend());
}

} // namespace
