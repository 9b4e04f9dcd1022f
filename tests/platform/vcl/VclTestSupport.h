#pragma once
// Forms for the framework's tests run on the headless backend; each test starts with a fresh one
// so message boxes and counters of one test never leak into the next.

#include "platform/vcl/Controls.h"
#include "platform/vcl/HeadlessBackend.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

namespace vcl_test {

// Where pictures go: FABRISK_PICTURE_DIR when set, for looking at them, else the temp folder.
inline std::string picturePath(const std::string& name) {
    const char* dir = std::getenv("FABRISK_PICTURE_DIR");
    return (std::filesystem::path(dir ? dir : std::filesystem::temp_directory_path().string()) /
            name)
        .string();
}

// A control of type T on `parent` at the given bounds, owned by the form it shows in.
template <class T> T* place(TWinControl* parent, int x, int y, int w = 80, int h = 21) {
    auto* c = new T(parent->topLevel() ? static_cast<TComponent*>(parent->topLevel()) : parent);
    c->SetParent(parent);
    c->SetBounds(x, y, w, h);
    return c;
}

// The same with a caption.
template <class T>
T* place(TWinControl* parent, int x, int y, int w, int h, const String& caption) {
    T* c = place<T>(parent, x, y, w, h);
    c->SetCaption(caption);
    return c;
}

class HeadlessTest : public ::testing::Test {
protected:
    HeadlessTest() {
        vcl::setBackend(vcl::makeHeadlessBackend());
        backend = vcl::headless();
    }
    ~HeadlessTest() override { Application->ProcessMessages(); }

    // A shown form of the given client size, destroyed with the test.
    template <class Form = TForm> Form* makeForm(int width = 200, int height = 150) {
        auto* form = new Form(nullptr);
        forms.emplace_back(form);
        form->SetBounds(0, 0, width, height);
        form->Show();
        Application->ProcessMessages();
        return form;
    }

    COLORREF pixel(TWinControl* window, int x, int y) {
        window->Update();
        return GetPixel(window->surface()->dc, x, y);
    }

    // The surface's pixel as it stands, without painting and whatever canvas holds the context.
    COLORREF surfacePixel(TWinControl* window, int x, int y) {
        HDC dc = window->surface()->dc;
        const int saved = SaveDC(dc);
        SelectClipRgn(dc, nullptr);
        SetViewportOrgEx(dc, 0, 0, nullptr);
        const COLORREF c = GetPixel(dc, x, y);
        RestoreDC(dc, saved);
        return c;
    }

    vcl::HeadlessBackend* backend = nullptr;
    std::vector<std::unique_ptr<TCustomForm>> forms;
};

} // namespace vcl_test
