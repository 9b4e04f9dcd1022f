#pragma once
// Forms and the application object: top-level windows with caption, border and position,
// modal running, and the message loop that serves them.

#include "platform/vcl/Controls.h"

enum TPosition {
    poDesigned,
    poDefault,
    poDefaultPosOnly,
    poDefaultSizeOnly,
    poScreenCenter,
    poDesktopCenter,
    poMainFormCenter,
    poOwnerFormCenter
};
enum TCloseAction { caNone, caHide, caFree, caMinimize };

// Posted by Release: the form frees itself once the handler that asked has returned.
inline constexpr UINT CM_RELEASE = CM_BASE + 33;

using TModalResult = int;
inline constexpr TModalResult mrNone = 0;
inline constexpr TModalResult mrOk = 1;
inline constexpr TModalResult mrCancel = 2;
inline constexpr TModalResult mrAbort = 3;
inline constexpr TModalResult mrRetry = 4;
inline constexpr TModalResult mrIgnore = 5;
inline constexpr TModalResult mrYes = 6;
inline constexpr TModalResult mrNo = 7;

using TCloseEvent = std::function<void(TObject* sender, TCloseAction& action)>;
using TCloseQueryEvent = std::function<void(TObject* sender, bool& canClose)>;

class TCustomForm : public TCustomControl {
public:
    explicit TCustomForm(TComponent* owner);
    ~TCustomForm() override;
    String ClassName() const override { return u"TCustomForm"; }

    TFormBorderStyle BorderStyle() const { return borderStyle_; }
    void SetBorderStyle(TFormBorderStyle style);
    TPosition Position() const { return position_; }
    void SetPosition(TPosition position) { position_ = position; }
    TWinControl* ActiveControl() const;
    void SetActiveControl(TWinControl* control);
    TModalResult ModalResult() const { return modalResult_; }
    void SetModalResult(TModalResult result) { modalResult_ = result; }
    bool KeyPreview() const { return keyPreview_; }
    void SetKeyPreview(bool v) { keyPreview_ = v; }

    // Shows the form (centred first when its position asks for it).
    void Show();
    // Runs the loop until ModalResult is set or the form closes; answers the result.
    int ShowModal();
    // Asks OnCloseQuery, then OnClose; closing the main form ends the application's loop, any
    // other form hides, or is released when OnClose answers caFree.
    void Close();
    // Frees the form once the messages waiting have been served, so a handler of the form's
    // own may ask for it.
    void Release();
    bool CloseQuery();
    void Paint() override;
    void Dispatch(TMessage& message) override;
    // Raises OnDestroy while the derived form is still whole.
    void BeforeDestruction() override;

    TNotifyEvent OnCreate;
    TNotifyEvent OnDestroy;
    TNotifyEvent OnShow;
    TNotifyEvent OnHide;
    TNotifyEvent OnPaint;
    TCloseEvent OnClose;
    TCloseQueryEvent OnCloseQuery;

    // Runs OnCreate; the form reader calls it once the form is built.
    void DoCreate();

protected:
    void TextChanged() override;
    LRESULT topLevelProcedure(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    TFormBorderStyle borderStyle_ = bsSizeable;
    TPosition position_ = poDesigned;
    TModalResult modalResult_ = mrNone;
    bool keyPreview_ = false;
    bool modal_ = false;
    TWinControl* pendingActive_ = nullptr;
};

class TForm : public TCustomForm {
public:
    explicit TForm(TComponent* owner) : TCustomForm(owner) {}
    String ClassName() const override { return u"TForm"; }
};

using TExceptionEvent = std::function<void(TObject* sender, const std::exception& e)>;

class TApplication : public TComponent {
public:
    explicit TApplication(TComponent* owner);
    ~TApplication() override;
    String ClassName() const override { return u"TApplication"; }

    const String& Title() const { return title_; }
    void SetTitle(const String& title) { title_ = title; }
    TCustomForm* MainForm() const { return mainForm_; }
    void SetMainForm(TCustomForm* form) { mainForm_ = form; }
    bool Terminated() const { return terminated_; }
    // Hints show only while ShowHint is set, after the mouse has rested HintPause milliseconds,
    // for HintHidePause milliseconds, on HintColor.
    bool ShowHint() const { return showHint_; }
    void SetShowHint(bool v);
    int HintPause() const { return hintPause_; }
    void SetHintPause(int v) { hintPause_ = v; }
    int HintHidePause() const { return hintHidePause_; }
    void SetHintHidePause(int v) { hintHidePause_ = v; }
    TColor HintColor() const { return hintColor_; }
    void SetHintColor(TColor v) { hintColor_ = v; }

    void Initialize() {}
    // Creates a form owned by the application; the first one becomes the main form.
    template <class T> void CreateForm(T*& reference) {
        reference = new T(this);
        if (!mainForm_) {
            mainForm_ = reference;
        }
    }
    // Shows the main form and serves messages until the application terminates or the main
    // form has gone or been hidden; the forms it owns are destroyed when the loop ends.
    void Run();
    // Serves every message waiting, then the work that is due when idle, without blocking.
    void ProcessMessages();
    // Serves one message, waiting for it; false once the loop is told to end.
    bool HandleMessage();
    void Terminate();
    // Shows an exception's message in a box with the application's title.
    void ShowException(const std::exception& e);
    // Sends a raised exception to OnException, or shows it.
    void HandleException(const std::exception& e);
    int MessageBox(const String& text, const String& caption, UINT flags);

    TExceptionEvent OnException;

private:
    bool dispatch(const MSG& msg);
    // Work done when no message waits: hints whose pause has passed.
    void idle();

    String title_ = u"Fabrisk";
    TCustomForm* mainForm_ = nullptr;
    bool terminated_ = false;
    bool showHint_ = true;
    int hintPause_ = 500;
    int hintHidePause_ = 2500;
    TColor hintColor_ = clInfoBk;
};

// The process's application object.
extern TApplication* Application;

TCustomForm* GetParentForm(const TControl* control);
