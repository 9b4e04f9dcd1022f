/*
 * Tests the settings dialog end to end: defaults on first start, values brought back from the
 * registry and the status file, unknown stored words kept, DPI clamping, construction errors, a
 * failed write on OK, and the font chooser. Each test opens the dialog through the fixture and
 * drives it with simulated clicks and typing. It then checks the machine hive, the status file and
 * any message boxes the headless backend recorded.
 */
#include "AppTestSupport.h"

#include "platform/kernel/Kernel.h"

#include <sys/resource.h>

#include <csignal>

namespace {

using app_test::AppTest;
using testing_support::readFile;
using testing_support::ScopedEnv;
namespace input = vcl::input;

// Where each entry's line stands in the machine hive, to see the order of writes.
std::size_t position(const std::string& hive, const std::string& entry) {
    // Entries appear in the hive text as "name"=, so the offset of that pattern orders the writes;
    // a missing entry gives npos.
    return hive.find("\"" + entry + "\"=");
}

TEST_F(AppTest, FirstStartShowsEveryDefaultAndOKStoresThemInOrder) {
    const struct {
        const char* platformId;
        const char16_t* font;
    } platforms[] = {{"2", u"Microsoft Sans Serif"}, {"1", u"MS Sans Serif"}};
    for (const auto& platform : platforms) {
        SCOPED_TRACE(platform.platformId);
        // Removing the hive and the status folder makes each platform's run a first start again.
        std::filesystem::remove_all(root.file("registry/machine.reg"));
        std::filesystem::remove_all(root.file("config/Brivonne"));
        // The platform id picks the default font, which both the label and the font dialog show.
        ScopedEnv id{"FABRISK_PLATFORM_ID", platform.platformId};
        auto form = openDialog();
        EXPECT_EQ(form->Caption(), u"Configuration");
        EXPECT_EQ(form->ClientWidth(), 621);
        EXPECT_EQ(form->ClientHeight(), 458);
        EXPECT_EQ(form->BorderStyle(), bsDialog);
        EXPECT_EQ(form->lbVersion->Caption(), u"Version : Fabrisk Design CAD System 4.0");
        EXPECT_EQ(form->PageControl1->ActivePage(), form->tsDirectory);
        EXPECT_TRUE(form->rbEnglish->Checked());
        EXPECT_EQ(form->stFont->Caption(), platform.font);
        EXPECT_EQ(form->FontDialog->Font()->Name(), platform.font);
        EXPECT_EQ(form->edColor->Text(), u"C:\\Brivonne\\Fabrisk4.0\\Color");
        EXPECT_EQ(form->edFabriskOpen->Text(), u"C:\\Pattern");
        EXPECT_TRUE(form->rbREAD->Checked());
        EXPECT_TRUE(form->TA4->Checked());
        EXPECT_TRUE(form->TCm->Checked());
        EXPECT_EQ(form->TDPI->Value(), 160);
        EXPECT_TRUE(form->TPanel1->Visible());
        EXPECT_TRUE(form->TPanel2->Visible());
        EXPECT_FALSE(form->tsTablet->Enabled());
        EXPECT_EQ(form->lbName->Caption(), u"Name : None");
        // The status folder exists as soon as the dialog is open, before OK is pressed.
        EXPECT_TRUE(std::filesystem::is_directory(statusDir()));

        input::click(form->btOK);
        EXPECT_FALSE(form->Visible());
        const std::pair<const char16_t*, const char16_t*> common[] = {
            {u"Language", u"English"}, {u"DefaultFontName", platform.font},
            {u"MaxNPressure", u"0"},   {u"TREG_Size", u"cstA4"},
            {u"Select", u"READ"},      {u"TUnits", u"uCm"},
        };
        for (const auto& [entry, text] : common) {
            EXPECT_EQ(stored(u"Common", entry), String(text)) << platform::text::toUtf8(entry);
        }
        EXPECT_EQ(stored(u"Directory", u"Color"), u"C:\\Brivonne\\Fabrisk4.0\\Color");
        EXPECT_EQ(stored(u"Directory", u"QuiltaraOpen"), u"C:\\Pattern");
        // The install folder is only read; OK writes no DefaultDir entry.
        EXPECT_EQ(stored(u"Directory", u"DefaultDir"), std::nullopt);
        const std::string hive = readFile(root.file("registry/machine.reg"));
        const char* order[] = {"Language",  "DefaultFontName", "MaxNPressure",
                               "TREG_Size", "Select",          "TUnits"};
        // Comparing each neighbouring pair checks the whole write order of the Common entries.
        for (std::size_t i = 1; i < std::size(order); ++i) {
            EXPECT_LT(position(hive, order[i - 1]), position(hive, order[i])) << order[i];
        }
        EXPECT_LT(position(hive, "Color"), position(hive, "QuiltaraOpen"));
        // OK also writes the DPI to the status file.
        EXPECT_NE(readFile(statusFile()).find("DPI=160"), std::string::npos);
        // No message box may appear on a first start.
        EXPECT_TRUE(backend->boxes.empty());
    }
}

TEST_F(AppTest, CancelAndTheCloseBoxWriteNothingButTheFoldersExist) {
    // Pass 0 presses Cancel; pass 1 posts WM_CLOSE as the close box would.
    for (int way = 0; way < 2; ++way) {
        // The status folder is removed first, so its presence afterwards shows the dialog made it
        // again.
        std::filesystem::remove_all(root.file("config/Brivonne"));
        auto form = openDialog();
        // A change is made so that any write on closing would show up in the hive.
        form->rbHangul->SetChecked(true);
        if (way == 0) {
            input::click(form->btCancel);
        } else {
            PostMessageW(form->Handle(), WM_CLOSE, 0, 0);
            Application->ProcessMessages();
        }
        EXPECT_FALSE(form->Visible());
        EXPECT_TRUE(std::filesystem::is_directory(statusDir()));
        EXPECT_FALSE(std::filesystem::exists(statusFile()));
        EXPECT_EQ(stored(u"Common", u"Language"), std::nullopt);
        EXPECT_EQ(stored(u"Directory", u"Color"), std::nullopt);
    }
}

TEST_F(AppTest, StoredValuesComeBackOnTheirButtonsAndFields) {
    // Member pointers let each case name which radio button of each group should be checked.
    const struct {
        const char16_t* language;
        TRadioButton* TConfigForm::*languageButton;
        const char16_t* size;
        TRadioButton* TConfigForm::*sizeButton;
        const char16_t* units;
        TRadioButton* TConfigForm::*unitButton;
        const char16_t* select;
        TRadioButton* TConfigForm::*selectButton;
    } cases[] = {
        {u"Korean", &TConfigForm::rbHangul, u"cstA0", &TConfigForm::TA0, u"uInch",
         &TConfigForm::TInch, u"MERGE", &TConfigForm::rbMERGE},
        {u"Indonesian", &TConfigForm::rbIndona, u"cstTabloid", &TConfigForm::TTabloid, u"uDot",
         &TConfigForm::TDot, u"READ", &TConfigForm::rbREAD},
        {u"Taiwanese", &TConfigForm::rbTaiwanese, u"cstLetter", &TConfigForm::TLetter, u"uCm",
         &TConfigForm::TCm, u"MERGE", &TConfigForm::rbMERGE},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(platform::text::toUtf8(c.language));
        store(u"Common", u"Language", c.language);
        store(u"Common", u"TREG_Size", c.size);
        store(u"Common", u"TUnits", c.units);
        store(u"Common", u"Select", c.select);
        store(u"Common", u"DefaultFontName", u"Verdana");
        store(u"Directory", u"Color", u"E:\\Colours");
        // An empty stored folder must stay empty rather than fall back to a default.
        store(u"Directory", u"QuiltaraOpen", u"");
        // The DPI comes from the [CanvasInfor] section of the status file.
        setStatus("[CanvasInfor]\nDPI=300\n");
        auto form = openDialog();
        TConfigForm& f = *form;
        EXPECT_TRUE((f.*c.languageButton)->Checked());
        EXPECT_TRUE((f.*c.sizeButton)->Checked());
        EXPECT_TRUE((f.*c.unitButton)->Checked());
        EXPECT_TRUE((f.*c.selectButton)->Checked());
        EXPECT_EQ(f.stFont->Caption(), u"Verdana");
        EXPECT_EQ(f.edColor->Text(), u"E:\\Colours");
        EXPECT_EQ(f.edFabriskOpen->Text(), u"");
        EXPECT_EQ(f.TDPI->Value(), 300);
        input::click(f.btOK);
        EXPECT_EQ(stored(u"Common", u"Language"), String(c.language));
        EXPECT_EQ(stored(u"Common", u"TREG_Size"), String(c.size));
        EXPECT_EQ(stored(u"Common", u"TUnits"), String(c.units));
        EXPECT_EQ(stored(u"Common", u"Select"), String(c.select));
        EXPECT_EQ(stored(u"Directory", u"QuiltaraOpen"), u"");
        EXPECT_NE(readFile(statusFile()).find("DPI=300"), std::string::npos);
    }
}

TEST_F(AppTest, WordsOutsideTheTablesAreKeptUnlessAnotherButtonIsPicked) {
    // These are words no button stands for; the dialog shows its defaults yet must write them back
    // unchanged on OK.
    const auto storeStrangeWords = [] {
        store(u"Common", u"Language", u"Klingon");
        store(u"Common", u"TREG_Size", u"cstB5");
        store(u"Common", u"TUnits", u"uMile");
        store(u"Common", u"Select", u"APPEND");
    };
    storeStrangeWords();
    {
        auto form = openDialog();
        EXPECT_TRUE(form->rbEnglish->Checked());
        EXPECT_TRUE(form->TA4->Checked());
        EXPECT_TRUE(form->TCm->Checked());
        EXPECT_TRUE(form->rbREAD->Checked());
        input::click(form->btOK);
    }
    EXPECT_EQ(stored(u"Common", u"Language"), u"Klingon");
    EXPECT_EQ(stored(u"Common", u"TREG_Size"), u"cstB5");
    EXPECT_EQ(stored(u"Common", u"TUnits"), u"uMile");
    EXPECT_EQ(stored(u"Common", u"Select"), u"APPEND");

    {
        auto form = openDialog();
        // Each button's page is made active before its click, and picking a button replaces the
        // stored word.
        form->PageControl1->SetActivePage(form->tsLanguage);
        input::click(form->rbThai);
        form->PageControl1->SetActivePage(form->SizeType);
        input::click(form->TLegal);
        form->PageControl1->SetActivePage(form->rbUnit);
        input::click(form->TDot);
        form->PageControl1->SetActivePage(form->FileOpen);
        input::click(form->rbMERGE);
        input::click(form->btOK);
    }
    EXPECT_EQ(stored(u"Common", u"Language"), u"Thai");
    EXPECT_EQ(stored(u"Common", u"TREG_Size"), u"cstLegal");
    EXPECT_EQ(stored(u"Common", u"TUnits"), u"uDot");
    EXPECT_EQ(stored(u"Common", u"Select"), u"MERGE");
}

TEST_F(AppTest, EmptyInstallFolderPutsTheColourFolderAtTheRoot) {
    // An empty install folder gives the colour folder as just "\Color".
    store(u"Directory", u"DefaultDir", u"");
    auto form = openDialog();
    EXPECT_EQ(form->edColor->Text(), u"\\Color");
}

TEST_F(AppTest, DpiIsLimitedToItsRangeWhetherStoredOrTyped) {
    // stored is the DPI in the status file, typed is the text entered afterwards (null for none),
    // and saved is the value expected after OK.
    const struct {
        const char* stored;
        const char16_t* typed;
        int saved;
    } cases[] = {
        {"-5", nullptr, 0},     {"5000", nullptr, 1000}, {"lots", nullptr, 160},
        {"200", u"5000", 1000}, {"200", u"abc", 0},      {"200", u"72", 72},
    };
    // Values clamp to 0..1000: -5 gives 0 and 5000 gives 1000; unreadable stored text falls back
    // to 160, while unreadable typed text gives 0.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored);
        setStatus(std::string("[CanvasInfor]\nDPI=") + c.stored + "\n");
        auto form = openDialog();
        if (c.typed) {
            form->PageControl1->SetActivePage(form->SizeType);
            form->TDPI->SetFocus();
            // The field is emptied first so the typed text replaces the stored value instead of
            // joining it.
            form->TDPI->SetText(u"");
            input::type(form->TDPI, c.typed);
        } else {
            EXPECT_EQ(form->TDPI->Value(), c.saved);
        }
        input::click(form->btOK);
        // The trailing newline makes the match exact, so DPI=100 cannot pass for DPI=1000.
        EXPECT_NE(readFile(statusFile()).find("DPI=" + std::to_string(c.saved) + "\n"),
                  std::string::npos)
            << readFile(statusFile());
    }
}

TEST_F(AppTest, ConstructionFailuresCarryTheirMessages) {
    const struct {
        // prepare breaks one thing construction depends on, either a plain file where the app-data
        // folder should be or an integer where a string is read, and message is the exception text
        // expected.
        std::function<void()> prepare;
        std::string message;
    } cases[] = {
        {[this] { testing_support::writeFile(appData() + "/Brivonne", "a file in the way"); },
         "Cannot create " + appData() + "\\Brivonne\\Fabrisk4.0"},
        {[] { storeNumber(u"Directory", u"DefaultDir", 3); }, "Invalid data type for 'DefaultDir'"},
        {[] { storeNumber(u"Common", u"Select", 1); }, "Invalid data type for 'Select'"},
        {[] { storeNumber(u"Directory", u"Color", 1); }, "Invalid data type for 'Color'"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        c.prepare();
        try {
            // Building the form must throw; reaching the next line counts as a failure.
            TConfigForm form(nullptr);
            ADD_FAILURE() << "the dialog was built";
        } catch (const Exception& e) {
            EXPECT_EQ(platform::text::toUtf8(e.Message()), c.message);
        }
        // Each case clears the hive and the folder it may have broken, so the next case starts
        // clean.
        std::filesystem::remove_all(root.file("registry/machine.reg"));
        std::filesystem::remove_all(appData() + "/Brivonne");
    }
}

TEST_F(AppTest, FailedWriteOnOKKeepsTheDialogOpenAndTheEarlierEntries) {
    store(u"Directory", u"Color", u"C:\\Colour");
    // The file-size limit is set in a child process so it cannot reach the test process or later
    // tests.
    const int status = testing_support::runInChild([this] {
        auto form = openDialog();
        // Files may not grow past what the hive holds now and a little more, so the long
        // colour folder is the first entry that cannot be written.
        std::signal(SIGXFSZ, SIG_IGN);
        const auto size = std::filesystem::file_size(root.file("registry/machine.reg"));
        form->edColor->SetText(String(4000, u'x'));
        const rlimit limit{size + 1024, size + 1024};
        // With SIGXFSZ ignored, a write past this limit fails with an error instead of ending the
        // child.
        setrlimit(RLIMIT_FSIZE, &limit);
        input::click(form->btOK);
        // Exit code 0 means exactly one box with the failing entry's text appeared and the dialog
        // stayed open; 1 means a wrong or missing box, and 2 means the dialog closed.
        if (backend->boxes.size() != 1 ||
            backend->boxes[0].text != u"Failed to set data for 'Color'") {
            return 1;
        }
        return form->Visible() ? 0 : 2;
    });
    EXPECT_EQ(status, 0);
    // Language and Select, written before Color, remain; Color keeps its old text; QuiltaraOpen
    // and TUnits were never written, and neither was the status file.
    EXPECT_EQ(stored(u"Common", u"Language"), u"English");
    EXPECT_EQ(stored(u"Common", u"Select"), u"READ");
    EXPECT_EQ(stored(u"Directory", u"Color"), u"C:\\Colour");
    EXPECT_EQ(stored(u"Directory", u"QuiltaraOpen"), std::nullopt);
    EXPECT_EQ(stored(u"Common", u"TUnits"), std::nullopt);
    EXPECT_FALSE(std::filesystem::exists(statusFile()));
}

TEST_F(AppTest, ChosenFontIsShownAndStoredOnOKOnly) {
    for (const bool confirm : {false, true}) {
        auto form = openDialog();
        // While the font dialog is showing, the handler picks a family and presses that dialog's
        // OK, as a user would.
        form->FontDialog->OnShow = [&](TObject*) {
            TListBox* list = form->FontDialog->familyList();
            list->SetItemIndex(list->IndexOf(u"DejaVu Sans"));
            input::click(form->FontDialog->okButton());
        };
        input::click(form->FontButton);
        // The label changes as soon as the font dialog closes, but the registry changes only on
        // the settings dialog's OK.
        EXPECT_EQ(form->stFont->Caption(), u"DejaVu Sans");
        input::click(confirm ? form->btOK : form->btCancel);
        EXPECT_EQ(stored(u"Common", u"DefaultFontName"),
                  confirm ? std::optional<String>(u"DejaVu Sans") : std::nullopt);
    }
}

} // namespace
