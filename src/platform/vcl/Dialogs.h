#pragma once
// Message boxes and the dialogs the units open.

#include "platform/vcl/Forms.h"

inline constexpr UINT MB_OK = 0x0000;
inline constexpr UINT MB_OKCANCEL = 0x0001;
inline constexpr UINT MB_ABORTRETRYIGNORE = 0x0002;
inline constexpr UINT MB_YESNOCANCEL = 0x0003;
inline constexpr UINT MB_YESNO = 0x0004;
inline constexpr UINT MB_RETRYCANCEL = 0x0005;
inline constexpr UINT MB_ICONHAND = 0x0010;
inline constexpr UINT MB_ICONSTOP = MB_ICONHAND;
inline constexpr UINT MB_ICONERROR = MB_ICONHAND;
inline constexpr UINT MB_ICONQUESTION = 0x0020;
inline constexpr UINT MB_ICONEXCLAMATION = 0x0030;
inline constexpr UINT MB_ICONWARNING = MB_ICONEXCLAMATION;
inline constexpr UINT MB_ICONASTERISK = 0x0040;
inline constexpr UINT MB_ICONINFORMATION = MB_ICONASTERISK;
inline constexpr UINT MB_DEFBUTTON1 = 0x0000;
inline constexpr UINT MB_DEFBUTTON2 = 0x0100;
inline constexpr UINT MB_DEFBUTTON3 = 0x0200;

inline constexpr int IDOK = 1;
inline constexpr int IDCANCEL = 2;
inline constexpr int IDABORT = 3;
inline constexpr int IDRETRY = 4;
inline constexpr int IDIGNORE = 5;
inline constexpr int IDYES = 6;
inline constexpr int IDNO = 7;

int MessageBoxW(HWND owner, LPCWSTR text, LPCWSTR caption, UINT type);
// A box with the application's title and an O.K button.
void ShowMessage(const String& text);

namespace vcl {
// The buttons of a message box type, in the order they show, and the one Return presses.
std::vector<int> messageBoxButtons(UINT type);
int defaultAnswer(UINT type);
String buttonCaption(int answer);
} // namespace vcl

class TListBox;
class TLabel;
class TButton;

// The font dialog: the installed families and the usual sizes, with a sample. Only the face name
// and size are chosen here; style and colour stay as they were.
class TFontDialog : public TComponent {
public:
    explicit TFontDialog(TComponent* owner);
    ~TFontDialog() override;
    String ClassName() const override { return u"TFontDialog"; }
    TFont* Font() { return &font_; }
    // Runs the dialog modally; true when the user pressed OK, the font then holding the choice.
    bool Execute();

    // Raised once the dialog shows, and when it closes.
    TNotifyEvent OnShow;
    TNotifyEvent OnClose;

    // The dialog's parts while it runs (null otherwise), for hosts and tests that drive it.
    TForm* dialogForm() const { return form_; }
    TListBox* familyList() const { return families_; }
    TListBox* sizeList() const { return sizes_; }
    TButton* okButton() const { return ok_; }

private:
    void showSample();

    TFont font_;
    TForm* form_ = nullptr;
    TListBox* families_ = nullptr;
    TListBox* sizes_ = nullptr;
    TLabel* sample_ = nullptr;
    TButton* ok_ = nullptr;
};

namespace vcl {
// The font families fontconfig knows, sorted, each once.
std::vector<String> fontFamilies();
} // namespace vcl
