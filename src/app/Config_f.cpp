/*
 * The configuration dialog: the constructor registers the class and its text layout once, loads
 * the layout while resolving each event name to a member handler, binds every named control, then
 * fills the controls from the machine-wide registry store and a per-user status ini. The radio and
 * font handlers only record a word in a field, and nothing is written until OK saves every field
 * and the DPI value. Tablet packets that reach Dispatch raise the highest pressure seen while the
 * tablet page is showing. Construction order matters: controls are bound before use, the platform
 * id and folders exist before LoadSettings, and LoadSettings uses InstallDir.
 */
#include "app/Config_f.h"

#include "app/Define.h"
#include "platform/kernel/Kernel.h"
#include "platform/vcl/FormReader.h"
#include "platform/vcl/IniFiles.h"
#include "platform/vcl/SysUtils.h"

#include <utility>

TConfigForm* ConfigForm = nullptr;

namespace {

// The machine-wide store: the key path is taken from HKEY_CURRENT_USER first, as the framework's
// store does on creation, then reopened under HKEY_LOCAL_MACHINE.
std::unique_ptr<TRegistryIniFile> openSettingsStore() {
    // Each call opens a new store that closes when the returned pointer dies, so a temporary used
    // inside one expression closes at the end of that statement.
    auto store = std::make_unique<TRegistryIniFile>(RegistryPath);
    store->RegIniFile()->SetRootKey(HKEY_LOCAL_MACHINE);
    store->RegIniFile()->OpenKey(RegistryPath + u"\\", true);
    return store;
}

void registerResourceOnce() {
    // A function-local static is initialised on the first call only, so the class and its layout
    // are registered by the first construction and later forms reuse them.
    static const bool registered = [] {
        vcl::registerClass(vcl::TComponentClass{u"TConfigForm",
                                                [](TComponent* owner) -> TComponent* {
                                                    return new TConfigForm(owner);
                                                },
                                                u"TForm"},
                           u"TForm", {});
        vcl::registerFormResource(u"TConfigForm", ConfigFormResource);
        return true;
    }();
    (void)registered;
}

// Throws EReadError when the component is absent or of another type, so a layout that drifts from
// bindControls fails the constructor instead of leaving a null member.
template <class T> T* control(TComponent* form, const char16_t* name) {
    auto* found = dynamic_cast<T*>(form->FindComponent(name));
    if (!found) {
        throw EReadError(String(u"Component ") + name + u" is missing");
    }
    return found;
}

} // namespace

TConfigForm::TConfigForm(TComponent* owner) : TForm(owner) {
    registerResourceOnce();
    // The callback turns a handler name from the layout into a callable. For example, "OnClick =
    // rbLanguageClick" yields an event that runs rbLanguageClick on this form with the sender.
    vcl::loadFormResource(this, u"TConfigForm", [this](const String& name) -> TNotifyEvent {
        using Handler = void (TConfigForm::*)(TObject*);
        static const std::pair<const char16_t*, Handler> handlers[] = {
            {u"FormCreate", &TConfigForm::FormCreate},
            {u"FormDestroy", &TConfigForm::FormDestroy},
            {u"FontButtonClick", &TConfigForm::FontButtonClick},
            {u"rbLanguageClick", &TConfigForm::rbLanguageClick},
            {u"rbSizeType", &TConfigForm::rbSizeType},
            {u"rbUnits", &TConfigForm::rbUnits},
            {u"rbSelect", &TConfigForm::rbSelect},
            {u"btOKClick", &TConfigForm::btOKClick},
            {u"btCancelClick", &TConfigForm::btCancelClick},
            {u"btnResetClick", &TConfigForm::btnResetClick},
        };
        for (const auto& entry : handlers) {
            if (name == entry.first) {
                const Handler handler = entry.second;
                return [this, handler](TObject* sender) {
                    (this->*handler)(sender);
                };
            }
        }
        // A name missing from the table yields an empty event.
        return {};
    });
    // Components exist only after the layout has loaded, so binding has to follow it.
    bindControls();

    FLanguage.clear();
    FFontName.clear();
    FUnits.clear();
    FSelect.clear();
    FSizeType.clear();
    FUserDir.clear();
    FStatusDir.clear();

    ComputeSuitePaths();
    // The value computed by ComputeSuitePaths stays as the default when the store has no
    // Directory/Defaultdir entry, and LoadSettings then builds the colour folder default from it.
    InstallDir = openSettingsStore()->ReadString(u"Directory", u"Defaultdir", InstallDir);

    OSVERSIONINFOW version{};
    // GetVersionExW needs the structure size filled in first. The platform id picks the default
    // font in LoadSettings: values above 1 give "Microsoft Sans Serif".
    version.dwOSVersionInfoSize = sizeof(version);
    GetVersionExW(&version);
    FPlatformId = static_cast<int>(version.dwPlatformId);

    // The folders come before LoadSettings because DPI opens status.ini inside FStatusDir.
    createUserFolders();
    LoadSettings();
    setUpTablet();

    TPanel1->SetVisible(true);
    FSizeType = openSettingsStore()->ReadString(u"Common", u"TREG_Size", u"cstA4");
    const std::pair<const char16_t*, TRadioButton*> sizes[] = {
        {u"cstA4", TA4}, {u"cstA3", TA3},         {u"cstA2", TA2},       {u"cstA1", TA1},
        {u"cstA0", TA0}, {u"cstLetter", TLetter}, {u"cstLegal", TLegal}, {u"cstTabloid", TTabloid},
    };
    // An unknown stored word falls back to A4. For example, "cstLegal" checks TLegal, while
    // "cstB5" checks TA4 and FSizeType keeps "cstB5", which SaveSettings writes back unchanged.
    TRadioButton* paper = TA4;
    for (const auto& [word, button] : sizes) {
        if (FSizeType == word) {
            paper = button;
            break;
        }
    }
    paper->SetChecked(true);

    TPanel2->SetVisible(true);
    FUnits = openSettingsStore()->ReadString(u"Common", u"TUnits", u"uCm");
    selectUnits();
}

void TConfigForm::bindControls() {
    lbVersion = control<TLabel>(this, u"lbVersion");
    PageControl1 = control<TPageControl>(this, u"PageControl1");
    tsDirectory = control<TTabSheet>(this, u"tsDirectory");
    lbColor = control<TLabel>(this, u"lbColor");
    edColor = control<TEdit>(this, u"edColor");
    lbFont = control<TLabel>(this, u"lbFont");
    stFont = control<TStaticText>(this, u"stFont");
    FontButton = control<TButton>(this, u"FontButton");
    tsLanguage = control<TTabSheet>(this, u"tsLanguage");
    rbChinese = control<TRadioButton>(this, u"rbChinese");
    rbEnglish = control<TRadioButton>(this, u"rbEnglish");
    rbIndona = control<TRadioButton>(this, u"rbIndona");
    rbJapanese = control<TRadioButton>(this, u"rbJapanese");
    rbHangul = control<TRadioButton>(this, u"rbHangul");
    rbTaiwanese = control<TRadioButton>(this, u"rbTaiwanese");
    rbThai = control<TRadioButton>(this, u"rbThai");
    tsTablet = control<TTabSheet>(this, u"tsTablet");
    lbName = control<TLabel>(this, u"lbName");
    gbMaxNPressure = control<TGroupBox>(this, u"gbMaxNPressure");
    lbMaximum = control<TLabel>(this, u"lbMaximum");
    lbCurrent = control<TLabel>(this, u"lbCurrent");
    btnReset = control<TButton>(this, u"btnReset");
    pnTablet = control<TPanel>(this, u"pnTablet");
    SizeType = control<TTabSheet>(this, u"SizeType");
    TPanel1 = control<TPanel>(this, u"TPanel1");
    TA4 = control<TRadioButton>(this, u"TA4");
    TA3 = control<TRadioButton>(this, u"TA3");
    TA2 = control<TRadioButton>(this, u"TA2");
    TA1 = control<TRadioButton>(this, u"TA1");
    TA0 = control<TRadioButton>(this, u"TA0");
    TLetter = control<TRadioButton>(this, u"TLetter");
    TLegal = control<TRadioButton>(this, u"TLegal");
    TTabloid = control<TRadioButton>(this, u"TTabloid");
    Label5 = control<TLabel>(this, u"Label5");
    TDPI = control<TSpinEdit>(this, u"TDPI");
    rbUnit = control<TTabSheet>(this, u"rbUnit");
    TPanel2 = control<TPanel>(this, u"TPanel2");
    Label3 = control<TLabel>(this, u"Label3");
    TCm = control<TRadioButton>(this, u"TCm");
    TInch = control<TRadioButton>(this, u"TInch");
    TDot = control<TRadioButton>(this, u"TDot");
    FileOpen = control<TTabSheet>(this, u"FileOpen");
    Label1 = control<TLabel>(this, u"Label1");
    edFabriskOpen = control<TEdit>(this, u"edFabriskOpen");
    Label2 = control<TLabel>(this, u"Label2");
    Panel1 = control<TPanel>(this, u"Panel1");
    rbREAD = control<TRadioButton>(this, u"rbREAD");
    rbMERGE = control<TRadioButton>(this, u"rbMERGE");
    btOK = control<TButton>(this, u"btOK");
    btCancel = control<TButton>(this, u"btCancel");
    FontDialog = control<TFontDialog>(this, u"FontDialog");
}

void TConfigForm::createUserFolders() {
    // Existing paths of any kind are accepted, and CreateDirectoryW makes one level per call, so
    // each parent is ensured before its child. For example, AppDataDir\Brivonne, then \Fabrisk
    // plus VersionText inside it, then \Fabrisk inside that.
    const auto ensure = [](const String& folder) {
        if (GetFileAttributesW(folder.c_str()) == INVALID_FILE_ATTRIBUTES &&
            !CreateDirectoryW(folder.c_str(), nullptr)) {
            throw Exception(u"Cannot create " + folder);
        }
    };
    FUserDir = AppDataDir + u"\\Brivonne";
    ensure(FUserDir);
    FUserDir = FUserDir + u"\\Fabrisk" + VersionText;
    ensure(FUserDir);
    FStatusDir = FUserDir + u"\\Fabrisk";
    ensure(FStatusDir);
}

void TConfigForm::selectUnits() {
    // Any other value, including an empty one, checks TCm.
    if (FUnits == u"uInch") {
        TInch->SetChecked(true);
    } else if (FUnits == u"uDot") {
        TDot->SetChecked(true);
    } else {
        TCm->SetChecked(true);
    }
}

void TConfigForm::LoadSettings() {
    auto store = openSettingsStore();
    FLanguage = store->ReadString(u"Common", u"Language", u"English");
    const std::pair<const char16_t*, TRadioButton*> languages[] = {
        {u"English", rbEnglish},     {u"Korean", rbHangul}, {u"Chinese", rbChinese},
        {u"Taiwanese", rbTaiwanese}, {u"Thai", rbThai},     {u"Japanese", rbJapanese},
        {u"Indonesian", rbIndona},
    };
    // An unknown word checks nothing here, so the layout's checked English button stays checked
    // while FLanguage keeps the word and is saved back as it is.
    for (const auto& [word, button] : languages) {
        if (FLanguage == word) {
            button->SetChecked(true);
            break;
        }
    }

    FUnits = store->ReadString(u"Common", u"TUnits", u"uCm");
    selectUnits();

    FSelect = store->ReadString(u"Common", u"Select", u"READ");
    // Other values leave the layout's checked READ button while FSelect keeps the stored word.
    if (FSelect == u"READ") {
        rbREAD->SetChecked(true);
    } else if (FSelect == u"MERGE") {
        rbMERGE->SetChecked(true);
    }

    FFontName = store->ReadString(u"Common", u"DefaultFontName",
                                  FPlatformId > 1 ? u"Microsoft Sans Serif" : u"MS Sans Serif");
    stFont->SetCaption(FFontName);
    FontDialog->Font()->SetName(FFontName);

    lbVersion->SetCaption(u"Version : Fabrisk Design CAD System " + VersionText);
    edColor->SetText(store->ReadString(u"Directory", u"Color", InstallDir + u"\\Color"));
    edFabriskOpen->SetText(store->ReadString(u"Directory", u"QuiltaraOpen", u"C:\\Pattern"));
    store.reset();
    DPI();
}

void TConfigForm::setUpTablet() {
    FTablet = std::make_unique<TTablet>();
    FTablet->Open(Handle(), nullptr);
    // Without a ready tablet the page stays disabled, as the layout leaves it, and the captions
    // keep their layout text.
    if (!FTablet->IsReady()) {
        return;
    }
    tsTablet->SetEnabled(true);
    lbName->SetCaption(u"Name : " + FTablet->GetDeviceName());
    lbMaximum->SetCaption(u"Maximum : " + IntToStr(FTablet->MaxNPressure));
    FMaxNPressure = FTablet->MaxNPressure;
    // A stored value overrides the device maximum. For example, a device maximum of 1023 and a
    // stored "512" show "Current : 512".
    FMaxNPressure = StrToInt(
        openSettingsStore()->ReadString(u"Common", u"MaxNPressure", IntToStr(FMaxNPressure)));
    lbCurrent->SetCaption(u"Current : " + IntToStr(FMaxNPressure));
}

void TConfigForm::SaveSettings() {
    auto store = openSettingsStore();
    // Every field goes out, so values the user left alone are written back as they were loaded.
    store->WriteString(u"Common", u"Language", FLanguage);
    store->WriteString(u"Common", u"DefaultFontName", FFontName);
    store->WriteString(u"Common", u"MaxNPressure", IntToStr(FMaxNPressure));
    store->WriteString(u"Common", u"TREG_Size", FSizeType);
    store->WriteString(u"Common", u"Select", FSelect);
    store->WriteString(u"Directory", u"Color", edColor->Text());
    store->WriteString(u"Directory", u"QuiltaraOpen", edFabriskOpen->Text());
    store->WriteString(u"Common", u"TUnits", FUnits);
}

void TConfigForm::DPI() {
    TIniFile status(FStatusDir + u"\\status.ini");
    // The default of 160 matches the spin edit's layout value, and the layout limits the control
    // to 0 through 1000.
    TDPI->SetValue(status.ReadInteger(u"CanvasInfor", u"DPI", 160));
}

void TConfigForm::TDPIChange() {
    TIniFile status(FStatusDir + u"\\status.ini");
    status.WriteInteger(u"CanvasInfor", u"DPI", TDPI->Value());
}

void TConfigForm::FormCreate(TObject*) {}

void TConfigForm::FormDestroy(TObject*) {
    FTablet.reset();
}

void TConfigForm::FontButtonClick(TObject*) {
    if (FontDialog->Execute()) {
        FFontName = FontDialog->Font()->Name();
        stFont->SetCaption(FFontName);
    }
}

void TConfigForm::rbLanguageClick(TObject* sender) {
    const std::pair<TObject*, const char16_t*> words[] = {
        {rbEnglish, u"English"},   {rbHangul, u"Korean"}, {rbTaiwanese, u"Taiwanese"},
        {rbChinese, u"Chinese"},   {rbThai, u"Thai"},     {rbJapanese, u"Japanese"},
        {rbIndona, u"Indonesian"},
    };
    // Senders are matched by pointer, and a sender outside the table leaves FLanguage unchanged.
    for (const auto& [button, word] : words) {
        if (sender == button) {
            FLanguage = word;
        }
    }
}

void TConfigForm::rbSizeType(TObject* sender) {
    const std::pair<TObject*, const char16_t*> words[] = {
        {TA4, u"cstA4"}, {TA3, u"cstA3"},         {TA2, u"cstA2"},       {TA1, u"cstA1"},
        {TA0, u"cstA0"}, {TLetter, u"cstLetter"}, {TLegal, u"cstLegal"}, {TTabloid, u"cstTabloid"},
    };
    for (const auto& [button, word] : words) {
        if (sender == button) {
            FSizeType = word;
        }
    }
}

void TConfigForm::rbUnits(TObject* sender) {
    if (sender == TCm) {
        FUnits = u"uCm";
    } else if (sender == TInch) {
        FUnits = u"uInch";
    } else if (sender == TDot) {
        FUnits = u"uDot";
    }
}

void TConfigForm::rbSelect(TObject* sender) {
    if (sender == rbREAD) {
        FSelect = u"READ";
    } else if (sender == rbMERGE) {
        FSelect = u"MERGE";
    }
}

void TConfigForm::btOKClick(TObject*) {
    // OK writes the registry first, then the DPI to status.ini, then closes. Cancel writes
    // nothing.
    SaveSettings();
    TDPIChange();
    Close();
}

void TConfigForm::btCancelClick(TObject*) {
    Close();
}

void TConfigForm::btnResetClick(TObject*) {
    // Zero lets the next packet set a new maximum from scratch. Like every other change, it is
    // stored only when OK is pressed.
    FMaxNPressure = 0;
    lbCurrent->SetCaption(u"Current : " + String(u"0"));
}

void TConfigForm::Dispatch(TMessage& message) {
    // Tablet packets are handled here and never passed on to TForm::Dispatch.
    if (message.Msg == WT_PACKET) {
        TabletPacket(message);
    } else {
        TForm::Dispatch(message);
    }
}

void TConfigForm::TabletPacket(TMessage& message) {
    if (!FTablet) {
        return;
    }
    // Each packet is processed, even while another page is showing, so the position and pressure
    // stay current. The maximum moves only while the tablet page is active and enabled.
    FTablet->ProcessPacket(message);
    if (PageControl1->ActivePage() != tsTablet || !tsTablet->Enabled()) {
        return;
    }
    const POINT p = pnTablet->ScreenToClient(FTablet->Pos);
    // The panel's client area is half-open. For a 289 by 121 panel, (288, 120) counts and (289,
    // 10) is ignored.
    if (p.x < 0 || p.x >= pnTablet->Width() || p.y < 0 || p.y >= pnTablet->Height()) {
        return;
    }
    // The stored maximum is compared as unsigned. After a reset to 0, any positive pressure
    // replaces it and the caption follows.
    if (FTablet->NPressure > static_cast<UINT>(FMaxNPressure)) {
        FMaxNPressure = static_cast<int>(FTablet->NPressure);
        lbCurrent->SetCaption(u"Current : " + IntToStr(FMaxNPressure));
    }
}
