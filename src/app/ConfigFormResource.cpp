#include "app/Config_f.h"

// The dialog's layout, in the framework's text form format.
const char16_t* const ConfigFormResource = uR"(object ConfigForm: TConfigForm
  Left = 0
  Top = 0
  BorderStyle = bsDialog
  Caption = 'Configuration'
  ClientHeight = 458
  ClientWidth = 621
  Font.Color = clWindowText
  Font.Height = -13
  Font.Name = 'Verdana'
  Font.Style = [fsBold]
  Position = poScreenCenter
  OnCreate = FormCreate
  OnDestroy = FormDestroy
  object lbVersion: TLabel
    Left = 12
    Top = 10
    Caption = 'Version :'
  end
  object PageControl1: TPageControl
    Left = 8
    Top = 34
    Width = 605
    Height = 380
    Font.Color = clWindowText
    Font.Height = -13
    Font.Name = 'Verdana'
    Font.Style = []
    ParentFont = False
    ActivePage = tsDirectory
    TabHeight = 22
    object tsDirectory: TTabSheet
      Caption = 'Directory'
      PageControl = PageControl1
      object lbColor: TLabel
        Left = 24
        Top = 31
        Caption = 'Color'
      end
      object edColor: TEdit
        Left = 100
        Top = 28
        Width = 460
        Height = 21
        ImeName = #54620#44397#50612'('#54620#44544')'
      end
      object lbFont: TLabel
        Left = 24
        Top = 71
        Caption = 'Font'
      end
      object stFont: TStaticText
        Left = 100
        Top = 68
        Width = 420
        Height = 21
        BorderStyle = sbsSunken
        Caption = 'MS Sans Serif'
      end
      object FontButton: TButton
        Left = 526
        Top = 68
        Width = 34
        Height = 21
        Caption = '...'
        OnClick = FontButtonClick
      end
    end
    object tsLanguage: TTabSheet
      Caption = 'Language'
      PageControl = PageControl1
      object rbChinese: TRadioButton
        Left = 60
        Top = 32
        Width = 160
        Height = 20
        Caption = 'Chinese'
        HotTrack = True
        OnClick = rbLanguageClick
      end
      object rbEnglish: TRadioButton
        Left = 60
        Top = 64
        Width = 160
        Height = 20
        Caption = 'English'
        Checked = True
        HotTrack = True
        OnClick = rbLanguageClick
      end
      object rbIndona: TRadioButton
        Left = 60
        Top = 96
        Width = 160
        Height = 20
        Caption = 'Indonesian'
        HotTrack = True
        OnClick = rbLanguageClick
      end
      object rbJapanese: TRadioButton
        Left = 60
        Top = 128
        Width = 160
        Height = 20
        Caption = 'Japanese'
        HotTrack = True
        OnClick = rbLanguageClick
      end
      object rbHangul: TRadioButton
        Left = 300
        Top = 32
        Width = 160
        Height = 20
        Caption = 'Korean'
        HotTrack = True
        OnClick = rbLanguageClick
      end
      object rbTaiwanese: TRadioButton
        Left = 300
        Top = 64
        Width = 160
        Height = 20
        Caption = 'Taiwanese'
        HotTrack = True
        OnClick = rbLanguageClick
      end
      object rbThai: TRadioButton
        Left = 300
        Top = 96
        Width = 160
        Height = 20
        Caption = 'Thai'
        HotTrack = True
        OnClick = rbLanguageClick
      end
    end
    object tsTablet: TTabSheet
      Caption = 'Tablet'
      PageControl = PageControl1
      Enabled = False
      object lbName: TLabel
        Left = 24
        Top = 24
        Caption = 'Name : None'
      end
      object gbMaxNPressure: TGroupBox
        Left = 24
        Top = 56
        Width = 545
        Height = 175
        Caption = ' Max Normal Pressure '
        object lbMaximum: TLabel
          Left = 20
          Top = 36
          Caption = 'Maximum :'
        end
        object lbCurrent: TLabel
          Left = 20
          Top = 68
          Caption = 'Current'
        end
        object btnReset: TButton
          Left = 20
          Top = 128
          Width = 90
          Height = 22
          Caption = 'Reset'
          OnClick = btnResetClick
        end
        object pnTablet: TPanel
          Left = 236
          Top = 32
          Width = 289
          Height = 121
          BevelOuter = bvNone
          BorderStyle = bsSingle
          Color = clWhite
          Caption = ''
        end
      end
    end
    object SizeType: TTabSheet
      Caption = 'SizeType / DPI'
      PageControl = PageControl1
      object TPanel1: TPanel
        Left = 16
        Top = 16
        Width = 561
        Height = 310
        BevelOuter = bvNone
        Caption = ''
        Visible = False
        object TA4: TRadioButton
          Left = 24
          Top = 16
          Width = 120
          Height = 20
          Caption = 'A4'
          Checked = True
          HotTrack = True
          OnClick = rbSizeType
        end
        object TA3: TRadioButton
          Left = 24
          Top = 48
          Width = 120
          Height = 20
          Caption = 'A3'
          HotTrack = True
          OnClick = rbSizeType
        end
        object TA2: TRadioButton
          Left = 24
          Top = 80
          Width = 120
          Height = 20
          Caption = 'A2'
          HotTrack = True
          OnClick = rbSizeType
        end
        object TA1: TRadioButton
          Left = 24
          Top = 112
          Width = 120
          Height = 20
          Caption = 'A1'
          HotTrack = True
          OnClick = rbSizeType
        end
        object TA0: TRadioButton
          Left = 184
          Top = 16
          Width = 120
          Height = 20
          Caption = 'A0'
          HotTrack = True
          OnClick = rbSizeType
        end
        object TLetter: TRadioButton
          Left = 184
          Top = 48
          Width = 120
          Height = 20
          Caption = 'Letter'
          HotTrack = True
          OnClick = rbSizeType
        end
        object TLegal: TRadioButton
          Left = 184
          Top = 80
          Width = 120
          Height = 20
          Caption = 'Legal'
          HotTrack = True
          OnClick = rbSizeType
        end
        object TTabloid: TRadioButton
          Left = 184
          Top = 112
          Width = 120
          Height = 20
          Caption = 'Tabloid'
          HotTrack = True
          OnClick = rbSizeType
        end
        object Label5: TLabel
          Left = 24
          Top = 176
          Caption = 'DPI'
          Font.Color = clWindowText
          Font.Height = -24
          Font.Name = 'MS Sans Serif'
          Font.Style = []
          ParentFont = False
        end
        object TDPI: TSpinEdit
          Left = 92
          Top = 176
          Width = 100
          Height = 26
          ImeName = #54620#44397#50612'('#54620#44544')'
          EditorEnabled = True
          MaxValue = 1000
          MinValue = 0
          Value = 160
        end
      end
    end
    object rbUnit: TTabSheet
      Caption = 'MainImage'
      PageControl = PageControl1
      object TPanel2: TPanel
        Left = 16
        Top = 16
        Width = 561
        Height = 310
        BevelOuter = bvNone
        Caption = ''
        Visible = False
        object Label3: TLabel
          Left = 24
          Top = 18
          Caption = 'Unit : '
        end
        object TCm: TRadioButton
          Left = 100
          Top = 16
          Width = 120
          Height = 20
          Caption = 'Cm'
          Checked = True
          HotTrack = True
          OnClick = rbUnits
        end
        object TInch: TRadioButton
          Left = 100
          Top = 48
          Width = 120
          Height = 20
          Caption = 'Inch'
          HotTrack = True
          OnClick = rbUnits
        end
        object TDot: TRadioButton
          Left = 100
          Top = 80
          Width = 120
          Height = 20
          Caption = 'Dot'
          HotTrack = True
          OnClick = rbUnits
        end
      end
    end
    object FileOpen: TTabSheet
      Caption = 'FileOpen'
      PageControl = PageControl1
      object Label1: TLabel
        Left = 24
        Top = 31
        Caption = 'QuiltaraOpen'
      end
      object edFabriskOpen: TEdit
        Left = 172
        Top = 28
        Width = 388
        Height = 21
        ImeName = #54620#44397#50612'('#54620#44544')'
      end
      object Label2: TLabel
        Left = 24
        Top = 79
        Caption = 'Quiltara SELECT'
      end
      object Panel1: TPanel
        Left = 172
        Top = 68
        Width = 388
        Height = 40
        BevelOuter = bvLowered
        Caption = ''
        object rbREAD: TRadioButton
          Left = 16
          Top = 10
          Width = 120
          Height = 20
          Caption = 'READ'
          Checked = True
          HotTrack = True
          OnClick = rbSelect
        end
        object rbMERGE: TRadioButton
          Left = 180
          Top = 10
          Width = 120
          Height = 20
          Caption = 'MERGE'
          HotTrack = True
          OnClick = rbSelect
        end
      end
    end
  end
  object btOK: TButton
    Left = 419
    Top = 424
    Width = 90
    Height = 22
    Font.Color = clWindowText
    Font.Height = -13
    Font.Name = 'Verdana'
    Font.Style = []
    ParentFont = False
    Caption = 'O.K'
    HotTrack = True
    OnClick = btOKClick
  end
  object btCancel: TButton
    Left = 519
    Top = 424
    Width = 90
    Height = 22
    Font.Color = clWindowText
    Font.Height = -13
    Font.Name = 'Verdana'
    Font.Style = []
    ParentFont = False
    Caption = 'Cancel'
    HotTrack = True
    OnClick = btCancelClick
  end
  object FontDialog: TFontDialog
  end
end
)";
