/*
 * Reads text form descriptions into live components and writes them back, expecting the same text.
 * Event handlers are looked up by name through a method table and may bind only to events of their
 * own type. Malformed text must fail with an EReadError that names the line. A component class
 * registered at run time can be read from form text stored under a class name, and named children
 * are found afterwards through the form's FindComponent.
 */
#include "VclTestSupport.h"

#include "platform/vcl/ComCtrls.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/FormReader.h"
#include "platform/vcl/Spin.h"
#include "platform/vcl/StdCtrls.h"

#include <string>
#include <vector>

// Registered classes live in the global namespace, as the class registry names them.
class TSwatchPad : public TCustomControl {
public:
    explicit TSwatchPad(TComponent* owner) : TCustomControl(owner) {}
    // Reports its own class name, which is the name the reader and the palette use for it once it
    // is registered.
    String ClassName() const override { return u"TSwatchPad"; }
};

namespace {

using vcl_test::HeadlessTest;

// Written the way the writer writes: properties in table order, defaults left out.
const char16_t* const dialogText = uR"(object ConfigForm: TForm
  Left = 100
  Top = 80
  Caption = 'Configuration'
  Font.Color = clWindowText
  Font.Height = -13
  Font.Name = 'Verdana'
  Font.Style = [fsBold]
  BorderStyle = bsDialog
  ClientHeight = 458
  ClientWidth = 621
  Position = poScreenCenter
  OnCreate = FormCreate
  object lbVersion: TLabel
    Left = 8
    Top = 8
    Width = 80
    Height = 16
    Caption = 'Version :'
  end
  object PageControl1: TPageControl
    Left = 8
    Top = 32
    Width = 605
    Height = 380
    Font.Color = clWindowText
    Font.Height = -13
    Font.Name = 'Verdana'
    Font.Style = []
    ParentFont = False
    TabOrder = 0
    TabStop = True
    ActivePage = tsDirectory
    TabHeight = 22
    object tsDirectory: TTabSheet
      Left = 4
      Top = 26
      Width = 597
      Height = 350
      Caption = 'Directory'
      TabOrder = 0
      PageControl = PageControl1
      object edColor: TEdit
        Left = 80
        Top = 16
        Width = 400
        Height = 21
        TabOrder = 0
        TabStop = True
        ImeName = #54620#44397#50612'('#54620#44544')'
        Text = 'C:\Color'
      end
    end
    object tsTablet: TTabSheet
      Left = 4
      Top = 26
      Width = 597
      Height = 350
      Caption = 'Tablet'
      Enabled = False
      TabOrder = 1
      PageControl = PageControl1
      object pnTablet: TPanel
        Left = 10
        Top = 40
        Width = 289
        Height = 121
        TabOrder = 0
        BevelOuter = bvNone
        BorderStyle = bsSingle
      end
    end
    object SizeType: TTabSheet
      Left = 4
      Top = 26
      Width = 597
      Height = 350
      Caption = 'SizeType / DPI'
      TabOrder = 2
      PageControl = PageControl1
      object TA4: TRadioButton
        Left = 16
        Top = 16
        Width = 113
        Height = 17
        Caption = 'A4'
        TabOrder = 0
        TabStop = True
        Checked = True
        HotTrack = True
        OnClick = rbSizeType
      end
      object TA3: TRadioButton
        Left = 16
        Top = 40
        Width = 113
        Height = 17
        Caption = 'A3'
        TabOrder = 1
        HotTrack = True
        OnClick = rbSizeType
      end
      object TDPI: TSpinEdit
        Left = 200
        Top = 16
        Width = 80
        Height = 21
        TabOrder = 2
        TabStop = True
        MaxValue = 1000
        Value = 160
      end
    end
  end
  object btOK: TButton
    Left = 420
    Top = 424
    Width = 90
    Height = 22
    Caption = 'O.K'
    Font.Color = clWindowText
    Font.Height = -13
    Font.Name = 'Verdana'
    Font.Style = []
    ParentFont = False
    TabOrder = 1
    TabStop = True
    HotTrack = True
    OnClick = btOKClick
  end
end
)";

// Reads the whole dialog, checks properties at every nesting depth, then writes the form back and
// expects exactly the text it read.
TEST_F(HeadlessTest, TextFormReadsIntoComponentsAndWritesBackTheSameText) {
    TForm form(nullptr);
    std::vector<std::string> calls;
    // The reader asks this table for each handler name in the text; the three known names get a
    // closure that logs the name, and any other name gets an empty event. The closure copies name,
    // so each handler logs its own.
    auto methods = [&](const String& name) -> TNotifyEvent {
        if (name == u"FormCreate" || name == u"rbSizeType" || name == u"btOKClick") {
            return [&calls, name](TObject*) {
                calls.push_back(platform::text::toUtf8(name));
            };
        }
        return {};
    };
    vcl::readComponent(&form, dialogText, methods);

    EXPECT_EQ(form.Caption(), u"Configuration");
    EXPECT_EQ(form.ClientWidth(), 621);
    EXPECT_EQ(form.BorderStyle(), bsDialog);
    auto* pages = dynamic_cast<TPageControl*>(form.FindComponent(u"PageControl1"));
    ASSERT_NE(pages, nullptr);
    EXPECT_EQ(pages->PageCount(), 3);
    EXPECT_EQ(pages->ActivePage()->Name(), u"tsDirectory");
    EXPECT_FALSE(pages->Pages(1)->Enabled());
    auto* edit = dynamic_cast<TEdit*>(form.FindComponent(u"edColor"));
    ASSERT_NE(edit, nullptr);
    // The #-numbered character codes and the quoted run between them are joined into one string.
    EXPECT_EQ(edit->ImeName(), u"한국어(한글)");
    // edColor has no Font lines of its own, so it takes the Verdana font of the controls it sits
    // in.
    EXPECT_EQ(edit->Font()->Name(), u"Verdana"); // followed its parent's font
    auto* a4 = dynamic_cast<TRadioButton*>(form.FindComponent(u"TA4"));
    auto* a3 = dynamic_cast<TRadioButton*>(form.FindComponent(u"TA3"));
    EXPECT_TRUE(a4->Checked());
    // TA4 has Checked = True and an OnClick handler, and the form names an OnCreate handler, yet
    // reading ran neither of them.
    EXPECT_TRUE(calls.empty()); // checking while reading raises no click
    a3->Click();
    // A click runs the bound handler exactly once, and the handler logs its name.
    EXPECT_EQ(calls, std::vector<std::string>{"rbSizeType"});
    EXPECT_EQ(dynamic_cast<TSpinEdit*>(form.FindComponent(u"TDPI"))->Value(), 160);
    auto* label = dynamic_cast<TLabel*>(form.FindComponent(u"lbVersion"));
    // The label has no ParentFont = False, so it carries the form's bold style.
    EXPECT_EQ(label->Font()->Style(), unsigned(fsBold));

    // The click on TA3 changed the checked button; checking TA4 again brings the form back to what
    // the text says, so the writer emits Checked = True under TA4 once more.
    a4->SetChecked(true);
    // Sets the label to the bounds written in the text, so its Width and Height lines come out as
    // they were read.
    label->SetBounds(8, 8, 80, 16);
    // Comparing as UTF-8 lets a failure print both texts readably.
    EXPECT_EQ(platform::text::toUtf8(vcl::writeComponent(&form)),
              platform::text::toUtf8(dialogText));
}

// Each text breaks one rule: an unknown class, an unknown property, a Boolean that is neither
// value, an unclosed string, a handler with no method table given, a reference to no component,
// and an object with no closing end.
TEST_F(HeadlessTest, ReaderRejectsWhatItCannotBuild) {
    const char16_t* bad[] = {
        u"object F: TForm\n  object X: TNoSuchClass\n  end\nend\n",
        u"object F: TForm\n  Colour = clRed\nend\n",
        u"object F: TForm\n  Visible = Perhaps\nend\n",
        u"object F: TForm\n  Caption = 'open\nend\n",
        u"object F: TForm\n  OnCreate = Missing\nend\n",
        u"object F: TForm\n  ActiveControl = Nobody\nend\n",
        u"object F: TForm\n  Left = 1\n",
    };
    for (const char16_t* text : bad) {
        TForm form(nullptr);
        EXPECT_THROW(vcl::readComponent(&form, text), EReadError) << platform::text::toUtf8(text);
    }
    TForm form(nullptr);
    try {
        vcl::readComponent(&form, u"object F: TForm\n\n  Colour = 1\nend\n");
    } catch (const EReadError& e) {
        EXPECT_EQ(e.Message(), u"Line 3: Property Colour does not exist");
    }
}

// A form whose handlers take the mouse, keys and scroll bar as their events pass them.
class EventForm : public TForm {
public:
    using TForm::TForm;
    // Logs the key code and adds ctrl when that shift flag is set, so VK_END with Ctrl logs key 35
    // ctrl.
    void NameKeyDown(TObject*, WORD& key, TShiftState shift) {
        calls.push_back("key " + std::to_string(key) + ((shift & ssCtrl) ? " ctrl" : ""));
    }
    void NameKeyPress(TObject*, WCHAR& key) {
        // The key is a reference, so upper-casing a to z here changes the character the edit
        // inserts.
        if (key >= u'a' && key <= u'z') {
            key = static_cast<WCHAR>(key - u'a' + u'A');
        }
    }
    void NameMouseDown(TObject*, TMouseButton button, TShiftState, int x, int y) {
        calls.push_back("down " + std::to_string(button) + " " + std::to_string(x) + "," +
                        std::to_string(y));
    }
    // Logs the scroll code and overwrites the position through its reference, so the bar ends at 7
    // whatever the scroll asked for.
    void ZoomScroll(TObject*, TScrollCode code, int& position) {
        calls.push_back("scroll " + std::to_string(code));
        position = 7;
    }
    void FormClick(TObject*) { calls.push_back("click"); }
    std::vector<std::string> calls;
};

const char16_t* const eventFormText = uR"(object EventForm1: TForm
  Left = 0
  Top = 0
  Font.Color = clWindowText
  Font.Height = -11
  Font.Name = 'MS Sans Serif'
  Font.Style = []
  ClientHeight = 150
  ClientWidth = 200
  Visible = True
  OnClick = FormClick
  object edName: TEdit
    Left = 10
    Top = 10
    Width = 121
    Height = 21
    TabOrder = 0
    TabStop = True
    OnMouseDown = NameMouseDown
    OnKeyDown = NameKeyDown
    OnKeyPress = NameKeyPress
  end
  object sbZoom: TScrollBar
    Left = 10
    Top = 40
    Width = 121
    Height = 17
    TabOrder = 1
    TabStop = True
    OnScroll = ZoomScroll
  end
end
)";

// Binds handlers of five different signatures from the form text and checks the round trip. It
// then drives real input to see each handler fire with its arguments.
TEST_F(HeadlessTest, FormTextBindsHandlersOfEveryEventTypeByName) {
    auto* form = makeForm<EventForm>();
    // vcl::method binds a member function to the form and keeps its signature, which the reader
    // checks against the event it is assigned to; unknown names return an empty method.
    const vcl::MethodTable methods = [form](const String& name) -> vcl::Method {
        if (name == u"NameKeyDown") {
            return vcl::method(form, &EventForm::NameKeyDown);
        }
        if (name == u"NameKeyPress") {
            return vcl::method(form, &EventForm::NameKeyPress);
        }
        if (name == u"NameMouseDown") {
            return vcl::method(form, &EventForm::NameMouseDown);
        }
        if (name == u"ZoomScroll") {
            return vcl::method(form, &EventForm::ZoomScroll);
        }
        if (name == u"FormClick") {
            return vcl::method(form, &EventForm::FormClick);
        }
        return {};
    };
    vcl::readComponent(form, eventFormText, methods);
    EXPECT_EQ(platform::text::toUtf8(vcl::writeComponent(form)),
              platform::text::toUtf8(eventFormText));
    auto* edit = dynamic_cast<TEdit*>(form->FindComponent(u"edName"));
    auto* bar = dynamic_cast<TScrollBar*>(form->FindComponent(u"sbZoom"));
    ASSERT_NE(edit, nullptr);
    ASSERT_NE(bar, nullptr);

    // The click logs button 0 (left) at the edit's own 4,5, and Ctrl+End logs key 35 ctrl. Typing
    // logs nothing. Down on the focused bar logs line-down 1 then end-scroll 8, and the click at
    // 190,140, clear of both controls, logs the form's click.
    vcl::input::click(edit, 4, 5);
    vcl::input::key(form, VK_END, ssCtrl);
    vcl::input::type(form, u"ab");
    bar->SetFocus();
    vcl::input::key(form, VK_DOWN);
    vcl::input::click(form, 190, 140);
    EXPECT_EQ(form->calls, (std::vector<std::string>{"down 0 4,5", "key 35 ctrl", "scroll 1",
                                                     "scroll 8", "click"}));
    EXPECT_EQ(edit->Text(), u"AB"); // the key-press handler changed what was typed
    EXPECT_EQ(bar->Position(), 7);  // and the scroll handler the position

    // A handler binds only to an event of its own type.
    TForm other(nullptr);
    try {
        // NameKeyDown takes a key and a shift state, so assigning it to OnClick, a plain notify
        // event, must fail at read time with the line of the assignment.
        vcl::readComponent(&other,
                           u"object F: TForm\n  object E: TEdit\n    OnClick = NameKeyDown\n"
                           u"  end\nend\n",
                           methods);
        ADD_FAILURE() << "a key handler was bound to a click";
    } catch (const EReadError& e) {
        EXPECT_EQ(e.Message(), u"Line 3: Method NameKeyDown does not match event OnClick");
    }
}

// RegisterComponents puts the class on a named palette page and makes its name known to the
// reader. A form text stored under a class name can then be loaded by that name, and a name with
// nothing stored loads nothing.
TEST_F(HeadlessTest, RegisteredComponentsAreOnTheirPageAndReadable) {
    RegisterComponents(u"Corvane", {vcl::classOf<TSwatchPad>()});
    EXPECT_EQ(vcl::paletteClasses(u"Corvane"), std::vector<String>{u"TSwatchPad"});
    const char16_t* text = u"object PadForm: TForm\n"
                           u"  Left = 0\n"
                           u"  Top = 0\n"
                           u"  Font.Color = clWindowText\n"
                           u"  Font.Height = -11\n"
                           u"  Font.Name = 'MS Sans Serif'\n"
                           u"  Font.Style = []\n"
                           u"  ClientHeight = 240\n"
                           u"  ClientWidth = 320\n"
                           u"  object Pad1: TSwatchPad\n"
                           u"    Left = 5\n"
                           u"    Top = 0\n"
                           u"    Width = 0\n"
                           u"    Height = 0\n"
                           u"    Ctl3D = False\n"
                           u"    ParentCtl3D = False\n"
                           u"    PopupMenu = Menu1\n"
                           u"    TabOrder = 0\n"
                           u"  end\n"
                           u"  object Menu1: TPopupMenu\n"
                           u"  end\n"
                           u"end\n";
    vcl::registerFormResource(u"TPadForm", text);
    TForm form(nullptr);
    ASSERT_TRUE(vcl::loadFormResource(&form, u"TPadForm"));
    EXPECT_FALSE(vcl::loadFormResource(&form, u"TOther"));
    auto* pad = dynamic_cast<TSwatchPad*>(form.FindComponent(u"Pad1"));
    ASSERT_NE(pad, nullptr);
    // Pad1 is read as a TSwatchPad, placed at the Left given in the text, and parented to the form
    // it was read into.
    EXPECT_EQ(pad->Left(), 5);
    EXPECT_EQ(pad->Parent(), &form);
    // A reference to a component defined further down is resolved once all are read.
    EXPECT_EQ(pad->PopupMenu(), form.FindComponent(u"Menu1"));
    EXPECT_EQ(platform::text::toUtf8(vcl::writeComponent(&form)), platform::text::toUtf8(text));
}

} // namespace
