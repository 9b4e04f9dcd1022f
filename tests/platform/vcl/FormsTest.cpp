#include "VclTestSupport.h"

#include "platform/vcl/StdCtrls.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

using vcl_test::HeadlessTest;

// An application of the test's own in place of the process's, whose loop a test may end.
class OwnApplication {
public:
    OwnApplication() : saved_(Application) { Application = &app; }
    ~OwnApplication() { Application = saved_; }
    TApplication app{nullptr};

private:
    TApplication* saved_;
};

// Gives the form a button doing `action` and presses it as soon as the form shows.
void pressWhenShown(TForm* form, std::function<void(TForm*)> action) {
    auto* button = new TButton(form);
    button->SetParent(form);
    button->SetBounds(10, 10, 75, 25);
    button->OnClick = [form, action](TObject*) {
        action(form);
    };
    form->OnShow = [button](TObject*) {
        const POINT o = button->windowOrigin();
        const LPARAM at = MAKELONG(static_cast<WORD>(o.x + 5), static_cast<WORD>(o.y + 5));
        PostMessageW(button->topLevel()->Handle(), WM_LBUTTONDOWN, MK_LBUTTON, at);
        PostMessageW(button->topLevel()->Handle(), WM_LBUTTONUP, 0, at);
    };
}

TEST_F(HeadlessTest, RunEndsWhenTheMainFormClosesGoesOrHides) {
    const std::vector<std::pair<const char*, std::function<void(TForm*)>>> ways{
        {"closed by the window system",
         [](TForm* form) {
             PostMessageW(form->Handle(), WM_CLOSE, 0, 0);
         }},
        {"closed by a button",
         [](TForm* form) {
             pressWhenShown(form, [](TForm* f) { f->Close(); });
         }},
        {"released by a button",
         [](TForm* form) {
             pressWhenShown(form, [](TForm* f) { f->Release(); });
         }},
        {"hidden by a button",
         [](TForm* form) {
             pressWhenShown(form, [](TForm* f) { f->Hide(); });
         }},
    };
    for (const auto& [name, close] : ways) {
        OwnApplication own;
        TForm* form = nullptr;
        own.app.CreateForm(form);
        bool destroyed = false;
        form->OnDestroy = [&destroyed](TObject*) {
            destroyed = true;
        };
        close(form);
        own.app.Run();
        EXPECT_TRUE(destroyed) << name; // the loop's end frees the forms
        EXPECT_EQ(own.app.ComponentCount(), 0) << name;
    }
}

TEST_F(HeadlessTest, FormClosedWithCaFreeGoesOnceItsMessagesAreServed) {
    auto* form = new TForm(nullptr);
    form->OnClose = [](TObject*, TCloseAction& action) {
        action = caFree;
    };
    bool destroyed = false;
    form->OnDestroy = [&destroyed](TObject*) {
        destroyed = true;
    };
    form->Show();
    form->Close();
    EXPECT_FALSE(destroyed);
    Application->ProcessMessages();
    EXPECT_TRUE(destroyed);
}

// GCC takes the framework's destroying operator delete for one that does not match the plain
// operator new, once both sides of `delete new` are inlined into one function.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

// A form whose destroy handler reads what only the derived form holds.
class LedgerForm : public TForm {
public:
    LedgerForm(TComponent* owner, std::vector<std::string>& log) : TForm(owner), log_(log) {
        OnDestroy = [this](TObject*) {
            log_.push_back("OnDestroy " + *entry_ +
                           (ComponentState() & csDestroying ? " destroying" : ""));
        };
    }
    ~LedgerForm() override { log_.push_back("destructor"); }

private:
    std::vector<std::string>& log_;
    std::unique_ptr<std::string> entry_ = std::make_unique<std::string>("ledger");
};

TEST_F(HeadlessTest, OnDestroyRunsWhileTheDerivedFormIsWhole) {
    std::vector<std::string> log;
    const std::vector<std::string> expected{"OnDestroy ledger destroying", "destructor"};
    delete new LedgerForm(nullptr, log);
    EXPECT_EQ(log, expected);

    log.clear();
    auto owner = std::make_unique<TComponent>(nullptr);
    new LedgerForm(owner.get(), log);
    owner.reset();
    EXPECT_EQ(log, expected);
}

} // namespace
