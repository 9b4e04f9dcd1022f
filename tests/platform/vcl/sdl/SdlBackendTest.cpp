/*
 * Runs the framework against real SDL windows under an X display. SetUp installs the SDL backend,
 * and each test then shows a form with one button, finds its native window by title and pushes
 * synthetic SDL events. It then serves the application's message loop until the expected click or
 * hint appears. TearDown destroys the form before the headless backend comes back.
 */
#include "platform/vcl/Forms.h"
#include "platform/vcl/HeadlessBackend.h"
#include "platform/vcl/Hints.h"
#include "platform/vcl/StdCtrls.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <thread>

namespace {

// Finds the window by a linear scan of window IDs 1 to 63 and returns nullptr when none carries
// that title.
SDL_Window* windowTitled(const char* title) {
    for (Uint32 id = 1; id < 64; ++id) {
        SDL_Window* w = SDL_GetWindowFromID(id);
        if (w && std::strcmp(SDL_GetWindowTitle(w), title) == 0) {
            return w;
        }
    }
    return nullptr;
}

// Builds a single left-button event at window-relative coordinates; a click needs one down event
// followed by one up event.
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

// Returns the first window with the tooltip flag among IDs 1 to 63, or nullptr.
SDL_Window* tooltipWindow() {
    for (Uint32 id = 1; id < 64; ++id) {
        SDL_Window* w = SDL_GetWindowFromID(id);
        if (w && (SDL_GetWindowFlags(w) & SDL_WINDOW_TOOLTIP)) {
            return w;
        }
    }
    return nullptr;
}

// Serves the loop until the condition holds or a few seconds pass.
template <class F> bool serveUntil(F done) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    // Sleeps 5 ms per round. The final call to done() means a condition that became true right at
    // the deadline still counts.
    while (!done() && std::chrono::steady_clock::now() < deadline) {
        Application->ProcessMessages();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return done();
}

// Each test shows a form with one button in a real window; the headless backend comes back
// after it.
class SdlBackendTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!std::getenv("DISPLAY")) {
            GTEST_SKIP() << "no X display; the test script runs this under xvfb-run";
        }
        auto sdl = vcl::makeSdlBackend();
        ASSERT_NE(sdl, nullptr) << SDL_GetError();
        vcl::setBackend(std::move(sdl));
    }
    void TearDown() override {
        // Destroying the form first lets its native window be torn down by the SDL backend that
        // created it.
        form.reset();
        vcl::setBackend(vcl::makeHeadlessBackend());
    }

    SDL_Window* show(const String& caption, const String& buttonCaption) {
        form = std::make_unique<TForm>(nullptr);
        form->SetCaption(caption);
        form->SetBorderStyle(bsDialog);
        form->SetPosition(poScreenCenter);
        form->SetBounds(0, 0, 240, 120);
        // Passing the form as owner means the form destroys the button, so the raw pointer needs
        // no delete.
        button = new TButton(form.get());
        button->SetParent(form.get());
        button->SetBounds(60, 40, 90, 22);
        button->SetCaption(buttonCaption);
        button->OnClick = [this](TObject*) {
            ++clicks;
        };
        form->Show();
        Application->ProcessMessages();
        // Windows are matched by title, so the caption is converted to UTF-8 first.
        return windowTitled(platform::text::toUtf8(caption).c_str());
    }

    std::unique_ptr<TForm> form;
    TButton* button = nullptr;
    int clicks = 0;
};

TEST_F(SdlBackendTest, RealWindowShowsTheFormAndDeliversASynthesisedClick) {
    SDL_Window* window = show(u"Configuration", u"O.K");
    ASSERT_NE(window, nullptr);
    int w = 0;
    int h = 0;
    SDL_GetWindowSize(window, &w, &h);
    EXPECT_EQ(w, 240);
    EXPECT_EQ(h, 120);
    // A dialog border makes the window fixed-size, and the 240 by 120 bounds become the window's
    // size.
    EXPECT_FALSE(SDL_GetWindowFlags(window) & SDL_WINDOW_RESIZABLE);

    // The point (70, 50) lies inside the button, which covers x 60 to 150 and y 40 to 62.
    pushButton(window, SDL_MOUSEBUTTONDOWN, 70, 50);
    pushButton(window, SDL_MOUSEBUTTONUP, 70, 50);
    EXPECT_TRUE(serveUntil([&] { return clicks == 1; }));
}

TEST_F(SdlBackendTest, HintShowsInATooltipWindowAndAltPressesTheMarkedButton) {
    // A 20 ms pause makes the hint appear quickly once the mouse rests on the button.
    Application->SetHintPause(20);
    SDL_Window* window = show(u"Hints", u"&Apply");
    ASSERT_NE(window, nullptr);
    button->SetHint(u"Apply the settings");
    button->SetShowHint(true);

    SDL_Event motion{};
    motion.type = SDL_MOUSEMOTION;
    motion.motion.windowID = SDL_GetWindowID(window);
    motion.motion.x = 70;
    motion.motion.y = 50;
    SDL_PushEvent(&motion);
    const bool shown = serveUntil([] { return vcl::hints::shown() != nullptr; });
    // The pause is restored before the assertion, so a failure does not leave the short pause for
    // later tests.
    Application->SetHintPause(500);
    ASSERT_TRUE(shown);
    THintWindow* hint = vcl::hints::shown();
    SDL_Window* tooltip = tooltipWindow();
    ASSERT_NE(tooltip, nullptr);
    int w = 0;
    int h = 0;
    SDL_GetWindowSize(tooltip, &w, &h);
    EXPECT_EQ(w, hint->Width());
    EXPECT_EQ(h, hint->Height());

    // Alt+A must press the button whose caption marks A with an ampersand, and the press must also
    // close the hint.
    SDL_Event key{};
    key.type = SDL_KEYDOWN;
    key.key.windowID = SDL_GetWindowID(window);
    key.key.state = SDL_PRESSED;
    key.key.keysym.sym = SDLK_a;
    key.key.keysym.mod = KMOD_LALT;
    SDL_PushEvent(&key);
    EXPECT_TRUE(serveUntil([&] { return clicks == 1; }));
    EXPECT_EQ(vcl::hints::shown(), nullptr);
}

} // namespace
