#include "platform/vcl/Dialogs.h"

#include "platform/vcl/Backend.h"

int MessageBoxW(HWND, LPCWSTR text, LPCWSTR caption, UINT type) {
    return vcl::backend().messageBox(String(platform::text::view(text)),
                                     caption ? String(platform::text::view(caption)) : u"Error",
                                     type);
}

void ShowMessage(const String& text) {
    Application->MessageBox(text, Application->Title(), MB_OK);
}

namespace vcl {

std::vector<int> messageBoxButtons(UINT type) {
    switch (type & 0xF) {
    case MB_OKCANCEL:
        return {IDOK, IDCANCEL};
    case MB_ABORTRETRYIGNORE:
        return {IDABORT, IDRETRY, IDIGNORE};
    case MB_YESNOCANCEL:
        return {IDYES, IDNO, IDCANCEL};
    case MB_YESNO:
        return {IDYES, IDNO};
    case MB_RETRYCANCEL:
        return {IDRETRY, IDCANCEL};
    default:
        return {IDOK};
    }
}

int defaultAnswer(UINT type) {
    const auto buttons = messageBoxButtons(type);
    const std::size_t which = (type >> 8) & 0xF;
    return which < buttons.size() ? buttons[which] : buttons.front();
}

String buttonCaption(int answer) {
    switch (answer) {
    case IDCANCEL:
        return u"Cancel";
    case IDABORT:
        return u"Abort";
    case IDRETRY:
        return u"Retry";
    case IDIGNORE:
        return u"Ignore";
    case IDYES:
        return u"Yes";
    case IDNO:
        return u"No";
    default:
        return u"OK";
    }
}

} // namespace vcl
