/*
 * Runs forms and the application message loop. A form starts hidden, and showing or hiding it goes
 * through CM_VISIBLECHANGED in Dispatch. That handler centres the form, creates its surface,
 * informs the backend, fires OnShow and focuses any pending control. ShowModal runs a nested loop
 * on Application->HandleMessage until a modal result stands that CloseQuery accepts. Closing the
 * main form posts WM_QUIT through Terminate, while caFree posts CM_RELEASE so the form deletes
 * itself on a later dispatch. TApplication catches std::exception from each dispatched message and
 * polls instead of blocking while a hint waits.
 */
#include "platform/vcl/Forms.h"

#include "platform/vcl/Backend.h"
#include "platform/vcl/Dialogs.h"
#include "platform/vcl/Hints.h"

#include <chrono>
#include <thread>

// Created during static initialization. The form destructor still checks for null before using it.
TApplication* Application = new TApplication(nullptr);

// A new form is hidden, so the first Show makes a real visibility change that Dispatch acts on.
TCustomForm::TCustomForm(TComponent* owner) : TCustomControl(owner) {
    SetVisible(false);
    SetBounds(0, 0, 320, 240);
    SetControlStyle(ControlStyle() | csAcceptsControls);
    // A form has no parent whose font it could follow.
    SetParentFont(false);
}

// Clears the main form when this form is it, so Run's loop stops instead of reading a deleted
// form.
TCustomForm::~TCustomForm() {
    if (Application && Application->MainForm() == this) {
        Application->SetMainForm(nullptr);
    }
}

void TCustomForm::BeforeDestruction() {
    TCustomControl::BeforeDestruction();
    if (OnDestroy) {
        OnDestroy(this);
    }
}

void TCustomForm::DoCreate() {
    if (OnCreate) {
        OnCreate(this);
    }
}

void TCustomForm::SetBorderStyle(TFormBorderStyle style) {
    if (style != borderStyle_) {
        borderStyle_ = style;
        if (surface()) {
            vcl::backend().windowChanged(this);
        }
    }
}

// Uses the surface's focus when there is one, and otherwise the control waiting to be focused at
// the next show.
TWinControl* TCustomForm::ActiveControl() const {
    return surface() && surface()->focus ? surface()->focus : pendingActive_;
}

void TCustomForm::SetActiveControl(TWinControl* control) {
    if (Visible() && control && control->CanFocus()) {
        control->SetFocus();
    } else {
        pendingActive_ = control;
    }
}

void TCustomForm::TextChanged() {
    if (surface()) {
        vcl::backend().windowChanged(this);
    }
}

void TCustomForm::Show() {
    SetVisible(true);
}

// Close on a modal form only sets mrCancel, and this loop then asks CloseQuery, which can veto by
// putting mrNone back. The loop also ends when the form is hidden, the application terminates or
// HandleMessage returns false. Ending with no result returns mrCancel.
int TCustomForm::ShowModal() {
    modalResult_ = mrNone;
    modal_ = true;
    Show();
    while (modalResult_ == mrNone && Visible() && !Application->Terminated()) {
        if (!Application->HandleMessage()) {
            break;
        }
        if (modalResult_ != mrNone && !CloseQuery()) {
            modalResult_ = mrNone;
        }
    }
    modal_ = false;
    Hide();
    return modalResult_ == mrNone ? mrCancel : modalResult_;
}

bool TCustomForm::CloseQuery() {
    bool canClose = true;
    if (OnCloseQuery) {
        OnCloseQuery(this, canClose);
    }
    return canClose;
}

// CloseQuery runs first, then OnClose may change the action, and caNone stops the close.
void TCustomForm::Close() {
    if (modal_) {
        modalResult_ = mrCancel;
        return;
    }
    if (!CloseQuery()) {
        return;
    }
    TCloseAction action = caHide;
    if (OnClose) {
        OnClose(this, action);
    }
    if (action == caNone) {
        return;
    }
    // The main form stays as it is while the loop it ends winds down.
    if (Application->MainForm() == this) {
        Application->Terminate();
    } else if (action == caFree) {
        Release();
    } else {
        Hide();
    }
}

// Posting the message delays deletion until the current handler has returned, so no code runs on a
// freed form.
void TCustomForm::Release() {
    PostMessageW(Handle(), CM_RELEASE, 0, 0);
}

void TCustomForm::Paint() {
    if (OnPaint) {
        OnPaint(this);
    }
}

void TCustomForm::Dispatch(TMessage& message) {
    switch (message.Msg) {
    case CM_VISIBLECHANGED:
        if (Visible()) {
            // Every centring position centres on the screen size. For example, a 1024x768 screen
            // and a 320x240 form give a left of 352 and a top of 264.
            if (position_ == poScreenCenter || position_ == poDesktopCenter ||
                position_ == poMainFormCenter || position_ == poOwnerFormCenter) {
                const SIZE screen = vcl::backend().screenSize();
                SetBounds((screen.cx - Width()) / 2, (screen.cy - Height()) / 2, Width(), Height());
            }
            ensureSurface();
            Invalidate();
            vcl::backend().windowShown(this, true);
            if (OnShow) {
                OnShow(this);
            }
            // A pending control is cleared before focusing and is used only if it can still take
            // focus. With no pending or active control, the first control in order is selected.
            if (pendingActive_) {
                TWinControl* wanted = pendingActive_;
                pendingActive_ = nullptr;
                if (wanted->CanFocus()) {
                    wanted->SetFocus();
                }
            } else if (!ActiveControl()) {
                SelectNext(nullptr, true, true);
            }
        } else {
            if (surface()) {
                vcl::backend().windowShown(this, false);
            }
            if (OnHide) {
                OnHide(this);
            }
        }
        return;
    case WM_CLOSE:
        Close();
        return;
    case CM_RELEASE:
        // Nothing touches the form after this; the handler returns at once.
        delete this;
        return;
    default:
        TCustomControl::Dispatch(message);
    }
}

LRESULT TCustomForm::topLevelProcedure(UINT message, WPARAM wParam, LPARAM lParam) {
    // With key preview on, key messages first pass through the form's own WindowProc. A nonzero
    // Result consumes the message, which then never reaches the focused control.
    if (keyPreview_ && (message == WM_KEYDOWN || message == WM_CHAR || message == WM_KEYUP)) {
        TMessage preview{message, wParam, lParam, 0};
        WindowProc(preview);
        if (preview.Result) {
            return 0;
        }
    }
    return TCustomControl::topLevelProcedure(message, wParam, lParam);
}

TApplication::TApplication(TComponent* owner) : TComponent(owner) {}

TApplication::~TApplication() = default;

// WM_QUIT is not dispatched; it marks the application terminated and returns false. Any
// std::exception a handler throws goes to HandleException, so the loop keeps running.
bool TApplication::dispatch(const MSG& msg) {
    if (msg.message == WM_QUIT) {
        terminated_ = true;
        return false;
    }
    try {
        DispatchMessageW(&msg);
    } catch (const std::exception& e) {
        HandleException(e);
    }
    return true;
}

// Empties the queue without blocking, then runs idle work once.
void TApplication::ProcessMessages() {
    MSG msg;
    while (!terminated_ && PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        dispatch(msg);
    }
    idle();
}

void TApplication::idle() {
    vcl::hints::idle();
}

void TApplication::SetShowHint(bool v) {
    showHint_ = v;
    if (!v) {
        vcl::hints::hide(false);
    }
}

// Returns false once the application is terminated or WM_QUIT arrives, and true after each
// dispatched message.
bool TApplication::HandleMessage() {
    MSG msg;
    if (terminated_) {
        return false;
    }
    // While a hint waits on time the loop polls, so the pause can end without a message.
    while (vcl::hints::waiting()) {
        if (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            return dispatch(msg);
        }
        idle();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (!GetMessageW(&msg, nullptr, 0, 0)) {
        terminated_ = true;
        return false;
    }
    return dispatch(msg);
}

// The loop lasts only while the main form exists and is visible. Afterwards owned components are
// deleted from last to first, which relies on each deletion taking the component out of the list.
void TApplication::Run() {
    if (mainForm_) {
        mainForm_->Show();
        // Without a main form showing nobody could end the loop (and no display may show one).
        while (HandleMessage() && mainForm_ && mainForm_->Visible()) {
        }
    }
    while (ComponentCount() > 0) {
        delete Components(ComponentCount() - 1);
    }
}

// Only posts WM_QUIT, so the loop ends when HandleMessage or dispatch reaches it.
void TApplication::Terminate() {
    PostQuitMessage(0);
}

void TApplication::ShowException(const std::exception& e) {
    const auto* framework = dynamic_cast<const Exception*>(&e);
    // Framework exceptions show their Message, and others show what() converted from UTF-8.
    const String text = framework ? framework->Message() : platform::text::fromUtf8(e.what());
    MessageBox(text, title_, MB_OK | MB_ICONSTOP);
}

void TApplication::HandleException(const std::exception& e) {
    if (OnException) {
        OnException(this, e);
    } else {
        ShowException(e);
    }
}

int TApplication::MessageBox(const String& text, const String& caption, UINT flags) {
    return vcl::backend().messageBox(text, caption, flags);
}

// Walks up to the topmost parent and returns it only if it is a form. A control whose top parent
// is not a form gives null.
TCustomForm* GetParentForm(const TControl* control) {
    for (const TControl* c = control; c; c = c->Parent()) {
        if (!c->Parent()) {
            return dynamic_cast<TCustomForm*>(const_cast<TControl*>(c));
        }
    }
    return nullptr;
}
