/*
 * Provides message boxes, their button rules, the font families fontconfig lists, and the font
 * dialog. MessageBoxW passes its text to the backend. The three helpers in vcl read a message-box
 * type: the low four bits pick the buttons and bits 8 to 11 pick the default one. Execute builds a
 * new modal form each time, with list clicks refreshing the sample. On OK it copies the chosen
 * family and size into the font, and it exposes the dialog's parts only while the form exists.
 */
#include "platform/vcl/Dialogs.h"

#include "platform/vcl/Backend.h"
#include "platform/vcl/StdCtrls.h"
#include "platform/vcl/SysUtils.h"

#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <memory>

int MessageBoxW(HWND, LPCWSTR text, LPCWSTR caption, UINT type) {
    // A null caption shows as "Error".
    return vcl::backend().messageBox(String(platform::text::view(text)),
                                     caption ? String(platform::text::view(caption)) : u"Error",
                                     type);
}

void ShowMessage(const String& text) {
    Application->MessageBox(text, Application->Title(), MB_OK);
}

namespace vcl {

std::vector<int> messageBoxButtons(UINT type) {
    // Only the low four bits choose the buttons; MB_OK and any unknown value give OK alone, e.g.
    // MB_YESNOCANCEL | MB_ICONQUESTION (0x23) gives Yes, No, Cancel.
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
    // The default's position is taken from bits 8 to 11: MB_YESNO | MB_DEFBUTTON2 gives 1, so
    // IDNO. A position past the last button falls back to the first, e.g. MB_OK | MB_DEFBUTTON3
    // gives IDOK.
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
        // IDOK and any unknown answer.
        return u"OK";
    }
}

} // namespace vcl

namespace vcl {

std::vector<String> fontFamilies() {
    std::vector<String> names;
    FcPattern* pattern = FcPatternCreate();
    FcObjectSet* objects = FcObjectSetBuild(FC_FAMILY, nullptr);
    // The empty pattern matches every font, and each match carries only its family. Since one
    // family has several faces, names repeat until the sort and unique below.
    FcFontSet* fonts = FcFontList(nullptr, pattern, objects);
    if (fonts) {
        for (int i = 0; i < fonts->nfont; ++i) {
            FcChar8* family = nullptr;
            // Only a font's first family name is taken.
            if (FcPatternGetString(fonts->fonts[i], FC_FAMILY, 0, &family) == FcResultMatch) {
                names.push_back(platform::text::fromUtf8(reinterpret_cast<const char*>(family)));
            }
        }
        FcFontSetDestroy(fonts);
    }
    FcObjectSetDestroy(objects);
    FcPatternDestroy(pattern);
    std::sort(names.begin(), names.end());
    names.erase(std::unique(names.begin(), names.end()), names.end());
    return names;
}

} // namespace vcl

namespace {

// The size list is built from this table in order, so a list index is also an index here.
const int fontSizes[] = {8, 9, 10, 11, 12, 14, 16, 18, 20, 22, 24, 26, 28, 36, 48, 72};

// Creates a control with the form as owner and parent, places it, and sets its caption only when
// one is given.
template <class T>
T* part(TForm* form, int x, int y, int w, int h, const String& caption = String()) {
    auto* c = new T(form);
    c->SetParent(form);
    c->SetBounds(x, y, w, h);
    if (!caption.empty()) {
        c->SetCaption(caption);
    }
    return c;
}

} // namespace

TFontDialog::TFontDialog(TComponent* owner) : TComponent(owner) {}

TFontDialog::~TFontDialog() = default;

// Works on a copy so that font_ itself changes only on OK; a list with no selection leaves the
// font's own name or size in the sample.
void TFontDialog::showSample() {
    TFont shown;
    shown.Assign(&font_);
    if (families_->ItemIndex() >= 0) {
        shown.SetName(families_->Items()[static_cast<std::size_t>(families_->ItemIndex())]);
    }
    if (sizes_->ItemIndex() >= 0) {
        shown.SetSize(fontSizes[sizes_->ItemIndex()]);
    }
    sample_->SetFont(&shown);
    sample_->SetCaption(u"AaBbYyZz");
}

bool TFontDialog::Execute() {
    auto form = std::make_unique<TForm>(nullptr);
    form->SetCaption(u"Font");
    form->SetBorderStyle(bsDialog);
    form->SetPosition(poScreenCenter);
    form->SetBounds(0, 0, 360, 270);
    part<TLabel>(form.get(), 10, 8, 0, 0, u"Font:");
    part<TLabel>(form.get(), 240, 8, 0, 0, u"Size:");
    families_ = part<TListBox>(form.get(), 10, 26, 220, 150);
    sizes_ = part<TListBox>(form.get(), 240, 26, 110, 150);
    auto* group = part<TGroupBox>(form.get(), 10, 182, 220, 78, u"Sample");
    // The sample sits inside the group box but has the form as owner; only its position is set.
    sample_ = new TLabel(form.get());
    sample_->SetParent(group);
    sample_->SetLeft(10);
    sample_->SetTop(22);
    ok_ = part<TButton>(form.get(), 260, 200, 90, 24, u"OK");
    ok_->SetDefault(true);
    ok_->SetModalResult(mrOk);
    auto* cancel = part<TButton>(form.get(), 260, 232, 90, 24, u"Cancel");
    cancel->SetCancel(true);
    cancel->SetModalResult(mrCancel);

    families_->SetItems(vcl::fontFamilies());
    std::vector<String> sizes;
    for (int s : fontSizes) {
        sizes.push_back(IntToStr(s));
    }
    sizes_->SetItems(sizes);
    families_->SetItemIndex(families_->IndexOf(font_.Name()));
    // The size is matched by its text, so a size of 10 selects "10" while a size missing from the
    // table, such as 13, matches no item as written.
    sizes_->SetItemIndex(sizes_->IndexOf(IntToStr(font_.Size())));
    families_->OnClick = [this](TObject*) {
        showSample();
    };
    sizes_->OnClick = [this](TObject*) {
        showSample();
    };
    showSample();
    form->SetActiveControl(families_);

    // Set before ShowModal so that OnShow handlers and hosts can reach the parts while the form
    // runs.
    form_ = form.get();
    form->OnShow = [this](TObject*) {
        if (OnShow) {
            OnShow(this);
        }
    };
    // Only the OK button's mrOk counts as confirmed; Cancel or any other way of closing gives
    // false.
    const bool confirmed = form->ShowModal() == mrOk;
    if (confirmed) {
        if (families_->ItemIndex() >= 0) {
            font_.SetName(families_->Items()[static_cast<std::size_t>(families_->ItemIndex())]);
        }
        if (sizes_->ItemIndex() >= 0) {
            font_.SetSize(fontSizes[sizes_->ItemIndex()]);
        }
    }
    // Raised whether or not the user confirmed, and before the part pointers are cleared.
    if (OnClose) {
        OnClose(this);
    }
    // Cleared before returning, when the unique_ptr destroys the form and with it the parts it
    // owns.
    form_ = nullptr;
    families_ = sizes_ = nullptr;
    sample_ = nullptr;
    ok_ = nullptr;
    return confirmed;
}
