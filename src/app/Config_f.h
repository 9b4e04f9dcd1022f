/*
 * Declares the settings form that RunConfiguration passes to Application->CreateForm through the
 * global ConfigForm, and that savePictures walks page by page through PageControl1. Each control
 * is a public raw pointer that starts null, so none may be used before something assigns it. The
 * six TTabSheet members are the pages. The String and int fields hold the values the pages edit.
 * FTablet is the only member held by std::unique_ptr and is destroyed with the form.
 */
#pragma once
// The settings dialog: loads the suite's settings into six pages and writes them back on O.K.

#include "platform/vcl/ComCtrls.h"
#include "platform/vcl/Dialogs.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/Spin.h"
#include "platform/vcl/StdCtrls.h"
#include "tablet/Tablet.h"

#include <memory>

extern const char16_t* const ConfigFormResource;

class TConfigForm : public TForm {
public:
    explicit TConfigForm(TComponent* owner);
    String ClassName() const override { return u"TConfigForm"; }
    void Dispatch(TMessage& message) override;

    TLabel* lbVersion = nullptr;
    TPageControl* PageControl1 = nullptr;
    TTabSheet* tsDirectory = nullptr;
    TLabel* lbColor = nullptr;
    TEdit* edColor = nullptr;
    TLabel* lbFont = nullptr;
    TStaticText* stFont = nullptr;
    TButton* FontButton = nullptr;
    TTabSheet* tsLanguage = nullptr;
    TRadioButton* rbChinese = nullptr;
    TRadioButton* rbEnglish = nullptr;
    TRadioButton* rbIndona = nullptr;
    TRadioButton* rbJapanese = nullptr;
    TRadioButton* rbHangul = nullptr;
    TRadioButton* rbTaiwanese = nullptr;
    TRadioButton* rbThai = nullptr;
    TTabSheet* tsTablet = nullptr;
    TLabel* lbName = nullptr;
    TGroupBox* gbMaxNPressure = nullptr;
    TLabel* lbMaximum = nullptr;
    TLabel* lbCurrent = nullptr;
    TButton* btnReset = nullptr;
    TPanel* pnTablet = nullptr;
    // SizeType is a tab sheet, not a string like FSizeType below.
    TTabSheet* SizeType = nullptr;
    TPanel* TPanel1 = nullptr;
    TRadioButton* TA4 = nullptr;
    TRadioButton* TA3 = nullptr;
    TRadioButton* TA2 = nullptr;
    TRadioButton* TA1 = nullptr;
    TRadioButton* TA0 = nullptr;
    TRadioButton* TLetter = nullptr;
    TRadioButton* TLegal = nullptr;
    TRadioButton* TTabloid = nullptr;
    TLabel* Label5 = nullptr;
    TSpinEdit* TDPI = nullptr;
    // Despite its prefix, rbUnit is a tab sheet, not a radio button.
    TTabSheet* rbUnit = nullptr;
    TPanel* TPanel2 = nullptr;
    TLabel* Label3 = nullptr;
    TRadioButton* TCm = nullptr;
    TRadioButton* TInch = nullptr;
    TRadioButton* TDot = nullptr;
    TTabSheet* FileOpen = nullptr;
    TLabel* Label1 = nullptr;
    TEdit* edFabriskOpen = nullptr;
    TLabel* Label2 = nullptr;
    TPanel* Panel1 = nullptr;
    TRadioButton* rbREAD = nullptr;
    TRadioButton* rbMERGE = nullptr;
    TButton* btOK = nullptr;
    TButton* btCancel = nullptr;
    TFontDialog* FontDialog = nullptr;

    void FormCreate(TObject* sender);
    void FormDestroy(TObject* sender);
    void FontButtonClick(TObject* sender);
    void rbLanguageClick(TObject* sender);
    void rbSizeType(TObject* sender);
    void rbUnits(TObject* sender);
    void rbSelect(TObject* sender);
    void btOKClick(TObject* sender);
    void btCancelClick(TObject* sender);
    void btnResetClick(TObject* sender);
    void LoadSettings();
    void SaveSettings();
    void DPI();
    void TDPIChange();
    void TabletPacket(TMessage& message);

    String FLanguage;
    String FFontName;
    String FUnits;
    String FSelect;
    String FSizeType;
    int FMaxNPressure = 0;
    String FUserDir;
    String FStatusDir;
    int FPlatformId = 0;
    // Empty until something sets it; destroying the form destroys the tablet it holds.
    std::unique_ptr<TTablet> FTablet;

private:
    void bindControls();
    void createUserFolders();
    void setUpTablet();
    void selectUnits();
};

// Passed to Application->CreateForm in RunConfiguration and reset to null there once the run ends,
// so outside the run it must not be dereferenced.
extern TConfigForm* ConfigForm;
