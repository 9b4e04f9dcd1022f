/*
 * Builds the property tables for the standard controls and registers each class by name, together
 * with its parent's name. Each PropertyInfo pairs a name and a kind with getter and setter lambdas
 * over a TObject, an optional default, and a stored predicate that decides per object whether the
 * value is stored. Helpers in the anonymous namespace build the shared Color, Font and
 * component-reference properties, or replace a default or the stored predicate.
 * registerStandardClasses then registers TComponent first and each other class after the parent it
 * names.
 */
#include "platform/vcl/ComCtrls.h"
#include "platform/vcl/Dialogs.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/Menus.h"
#include "platform/vcl/Properties.h"
#include "platform/vcl/Spin.h"
#include "platform/vcl/StdCtrls.h"

namespace vcl {

namespace {

// Unchecked downcast: the object must already be a C or derive from it, because static_cast does
// no runtime test.
template <class C> C* as(TObject* o) {
    return static_cast<C*>(o);
}

// Color travels in the number field of PropertyValue, cast to and from TColor. fallback becomes
// the default value; callers pass clBtnFace for TControl and clWindow for TEdit.
PropertyInfo colorProperty(TColor fallback) {
    PropertyInfo p = customProperty(
        u"Color", PropertyKind::Color,
        [](TObject* o) {
            return PropertyValue{as<TControl>(o)->Color(), {}};
        },
        [](TObject* o, const PropertyValue& v) {
            as<TControl>(o)->SetColor(static_cast<TColor>(v.number));
        },
        PropertyValue{fallback, {}});
    // A control that follows its parent's colour has no colour of its own to keep, so Color is
    // stored only while ParentColor is false.
    p.stored = [](TObject* o) {
        return !as<TControl>(o)->ParentColor();
    };
    return p;
}

// Builds four Font sub-properties, each read and written through the control's Font() object. None
// has a default (std::nullopt), and Font.Style carries the four fs names for the members of its
// set.
std::vector<PropertyInfo> fontProperties() {
    std::vector<PropertyInfo> list{
        customProperty(
            u"Font.Color", PropertyKind::Color,
            [](TObject* o) {
                return PropertyValue{as<TControl>(o)->Font()->Color(), {}};
            },
            [](TObject* o, const PropertyValue& v) {
                as<TControl>(o)->Font()->SetColor(static_cast<TColor>(v.number));
            },
            std::nullopt),
        customProperty(
            u"Font.Height", PropertyKind::Integer,
            [](TObject* o) {
                return PropertyValue{as<TControl>(o)->Font()->Height(), {}};
            },
            [](TObject* o, const PropertyValue& v) {
                as<TControl>(o)->Font()->SetHeight(static_cast<int>(v.number));
            },
            std::nullopt),
        customProperty(
            u"Font.Name", PropertyKind::String,
            [](TObject* o) {
                // The font name goes in the text field, and the number field stays 0.
                return PropertyValue{0, as<TControl>(o)->Font()->Name()};
            },
            [](TObject* o, const PropertyValue& v) { as<TControl>(o)->Font()->SetName(v.text); },
            std::nullopt),
        customProperty(
            u"Font.Style", PropertyKind::Set,
            [](TObject* o) {
                return PropertyValue{as<TControl>(o)->Font()->Style(), {}};
            },
            [](TObject* o, const PropertyValue& v) {
                as<TControl>(o)->Font()->SetStyle(static_cast<TFontStyles>(v.number));
            },
            std::nullopt, {u"fsBold", u"fsItalic", u"fsUnderline", u"fsStrikeOut"}),
    };
    // The font is stored whole, and only where it does not follow the parent's.
    for (PropertyInfo& p : list) {
        p.stored = [](TObject* o) {
            return !as<TControl>(o)->ParentFont();
        };
    }
    return list;
}

// The getter reports the referenced component's Name, or an empty string when it is null. The
// setter instead receives the component itself, as an address carried in the number field and cast
// back to a pointer. The default {0, empty} equals what the getter returns for a null reference.
PropertyInfo componentProperty(const String& name, std::function<TComponent*(TObject*)> get,
                               std::function<void(TObject*, TComponent*)> set) {
    // The reader resolves the name to a component before calling the setter's value holder.
    return customProperty(
        name, PropertyKind::Component,
        [get](TObject* o) {
            TComponent* c = get(o);
            return PropertyValue{0, c ? c->Name() : String()};
        },
        [set](TObject* o, const PropertyValue& v) {
            set(o, reinterpret_cast<TComponent*>(static_cast<std::intptr_t>(v.number)));
        },
        PropertyValue{0, {}});
}

// Returns a copy of p with only its default replaced. Used below to re-declare inherited
// properties such as Visible, ParentFont and ParentColor with a subclass's own default.
PropertyInfo withDefault(PropertyInfo p, PropertyValue fallback) {
    p.defaultValue = std::move(fallback);
    return p;
}

// The stored predicate answers false for every object. The getter and setter stay in place, but
// the property is marked as never stored; this is used for form Width and Height, spin-edit Text
// and tab-sheet Visible.
PropertyInfo notStored(PropertyInfo p) {
    p.stored = [](TObject*) {
        return false;
    };
    return p;
}

// Name tables shared by the enum properties below. alignmentNames serves TLabel and TPanel,
// borderNames serves TForm and TPanel, bevelNames serves both panel bevels, and alignNames serves
// TControl's Align.
const std::vector<String> alignNames{u"alNone", u"alTop",   u"alBottom",
                                     u"alLeft", u"alRight", u"alClient"};
const std::vector<String> alignmentNames{u"taLeftJustify", u"taRightJustify", u"taCenter"};
const std::vector<String> borderNames{u"bsNone",   u"bsSingle",     u"bsSizeable",
                                      u"bsDialog", u"bsToolWindow", u"bsSizeToolWin"};
const std::vector<String> bevelNames{u"bvNone", u"bvLowered", u"bvRaised", u"bvSpace"};

} // namespace

// Each parent name passed here is registered earlier in this same function. The chain starts from
// TComponent, which has an empty parent name and no properties.
void registerStandardClasses() {
    registerClass(TComponentClass{u"TComponent", nullptr}, u"", {});
    // TControl's list is built in an immediately invoked lambda, so entries can be adjusted by
    // their position before the list is handed to registerClass.
    registerClass(TComponentClass{u"TControl", nullptr}, u"TComponent", [] {
        std::vector<PropertyInfo> list{
            integerProperty(u"Left", &TControl::Left, &TControl::SetLeft),
            integerProperty(u"Top", &TControl::Top, &TControl::SetTop),
            integerProperty(u"Width", &TControl::Width, &TControl::SetWidth),
            integerProperty(u"Height", &TControl::Height, &TControl::SetHeight),
            enumProperty(u"Align", &TControl::Align, &TControl::SetAlign, alignNames, alNone),
            stringProperty(u"Caption", &TControl::Caption, &TControl::SetCaption, String()),
            colorProperty(clBtnFace),
            booleanProperty(u"ParentColor", &TControl::ParentColor, &TControl::SetParentColor,
                            false),
        };
        // list.back() is ParentColor only at this point, before the font entries are appended
        // below. Its predicate makes ParentColor stored for every object, whatever its value.
        list.back().stored = [](TObject*) {
            return true;
        };
        // list[5] is Caption only because of the initializer order (Left, Top, Width, Height,
        // Align, Caption). Inserting an entry ahead of it would move this predicate onto another
        // property. Caption is stored only for controls whose ControlStyle includes csSetCaption.
        list[5].stored = [](TObject* o) {
            return as<TControl>(o)->ControlStyle() & csSetCaption;
        };
        // These appends must stay after the two positional fix-ups above, because they change what
        // back() refers to.
        for (PropertyInfo& p : fontProperties()) {
            list.push_back(std::move(p));
        }
        // ParentFont defaults to true here; TForm re-declares it with a default of false.
        list.push_back(
            booleanProperty(u"ParentFont", &TControl::ParentFont, &TControl::SetParentFont, true));
        list.push_back(integerProperty(u"Cursor", &TControl::Cursor, &TControl::SetCursor, 0));
        list.push_back(integerProperty(u"DragCursor", &TControl::DragCursor,
                                       &TControl::SetDragCursor, crDrag));
        list.push_back(enumProperty(u"DragMode", &TControl::DragMode, &TControl::SetDragMode,
                                    {u"dmManual", u"dmAutomatic"}, dmManual));
        // Ctl3D follows the same pattern as Color and Font: it is stored only when the control
        // does not take it from its parent, that is, when ParentCtl3D is false.
        PropertyInfo ctl3D = booleanProperty(u"Ctl3D", &TControl::Ctl3D, &TControl::SetCtl3D, true);
        ctl3D.stored = [](TObject* o) {
            return !as<TControl>(o)->ParentCtl3D();
        };
        list.push_back(ctl3D);
        list.push_back(booleanProperty(u"ParentCtl3D", &TControl::ParentCtl3D,
                                       &TControl::SetParentCtl3D, true));
        list.push_back(booleanProperty(u"ParentShowHint", &TControl::ParentShowHint,
                                       &TControl::SetParentShowHint, true));
        list.push_back(stringProperty(u"Hint", &TControl::Hint, &TControl::SetHint, String()));
        list.push_back(
            booleanProperty(u"ShowHint", &TControl::ShowHint, &TControl::SetShowHint, false));
        // This setter passes any TComponent through unchanged. The form, label and page references
        // below first narrow it with dynamic_cast.
        list.push_back(componentProperty(
            u"PopupMenu", [](TObject* o) { return as<TControl>(o)->PopupMenu(); },
            [](TObject* o, TComponent* c) { as<TControl>(o)->SetPopupMenu(c); }));
        list.push_back(
            booleanProperty(u"Visible", &TControl::Visible, &TControl::SetVisible, true));
        list.push_back(
            booleanProperty(u"Enabled", &TControl::Enabled, &TControl::SetEnabled, true));
        list.push_back(integerProperty(u"Tag", &TControl::Tag, &TControl::SetTag, 0));
        list.push_back(eventProperty(u"OnClick", &TControl::OnClick));
        list.push_back(eventProperty(u"OnDblClick", &TControl::OnDblClick));
        list.push_back(eventProperty(u"OnResize", &TControl::OnResize));
        list.push_back(eventProperty(u"OnMouseDown", &TControl::OnMouseDown));
        list.push_back(eventProperty(u"OnMouseMove", &TControl::OnMouseMove));
        list.push_back(eventProperty(u"OnMouseUp", &TControl::OnMouseUp));
        list.push_back(eventProperty(u"OnMouseWheel", &TControl::OnMouseWheel));
        list.push_back(eventProperty(u"OnMouseWheelDown", &TControl::OnMouseWheelDown));
        list.push_back(eventProperty(u"OnMouseWheelUp", &TControl::OnMouseWheelUp));
        list.push_back(eventProperty(u"OnMouseEnter", &TControl::OnMouseEnter));
        list.push_back(eventProperty(u"OnMouseLeave", &TControl::OnMouseLeave));
        list.push_back(eventProperty(u"OnStartDrag", &TControl::OnStartDrag));
        list.push_back(eventProperty(u"OnDragOver", &TControl::OnDragOver));
        list.push_back(eventProperty(u"OnDragDrop", &TControl::OnDragDrop));
        list.push_back(eventProperty(u"OnEndDrag", &TControl::OnEndDrag));
        return list;
    }());
    // Parent names are plain strings spelled as in earlier registrations. TGraphicControl,
    // TPopupMenu and TFontDialog add no properties of their own.
    registerClass(TComponentClass{u"TGraphicControl", nullptr}, u"TControl", {});
    registerClass(classOf<TPopupMenu>(), u"TComponent", {});
    registerClass(classOf<TFontDialog>(), u"TComponent", {});
    PropertyInfo tabOrder =
        integerProperty(u"TabOrder", &TWinControl::TabOrder, &TWinControl::SetTabOrder);
    // TabOrder is stored only while the control has a Parent. It is built outside the
    // registerClass call so that this predicate can be set first.
    tabOrder.stored = [](TObject* o) {
        return as<TControl>(o)->Parent() != nullptr;
    };
    registerClass(
        TComponentClass{u"TWinControl", nullptr}, u"TControl",
        {tabOrder,
         booleanProperty(u"TabStop", &TWinControl::TabStop, &TWinControl::SetTabStop, false),
         eventProperty(u"OnEnter", &TWinControl::OnEnter),
         eventProperty(u"OnExit", &TWinControl::OnExit),
         eventProperty(u"OnKeyDown", &TWinControl::OnKeyDown),
         eventProperty(u"OnKeyPress", &TWinControl::OnKeyPress),
         eventProperty(u"OnKeyUp", &TWinControl::OnKeyUp)});
    registerClass(TComponentClass{u"TCustomControl", nullptr}, u"TWinControl", {});
    // For forms, Width and Height are not stored while ClientWidth and ClientHeight are, so a
    // form's size is recorded by its client area. Visible and ParentFont are re-declared with a
    // default of PropertyValue 0 instead of TControl's true.
    registerClass(
        classOf<TForm>(), u"TCustomControl",
        {notStored(integerProperty(u"Width", &TControl::Width, &TControl::SetWidth)),
         notStored(integerProperty(u"Height", &TControl::Height, &TControl::SetHeight)),
         enumProperty(u"BorderStyle", &TCustomForm::BorderStyle, &TCustomForm::SetBorderStyle,
                      borderNames, bsSizeable),
         integerProperty(u"ClientHeight", &TControl::ClientHeight, &TControl::SetClientHeight),
         integerProperty(u"ClientWidth", &TControl::ClientWidth, &TControl::SetClientWidth),
         enumProperty(u"Position", &TCustomForm::Position, &TCustomForm::SetPosition,
                      {u"poDesigned", u"poDefault", u"poDefaultPosOnly", u"poDefaultSizeOnly",
                       u"poScreenCenter", u"poDesktopCenter", u"poMainFormCenter",
                       u"poOwnerFormCenter"},
                      poDesigned),
         booleanProperty(u"KeyPreview", &TCustomForm::KeyPreview, &TCustomForm::SetKeyPreview,
                         false),
         withDefault(booleanProperty(u"Visible", &TControl::Visible, &TControl::SetVisible, false),
                     PropertyValue{0, {}}),
         withDefault(
             booleanProperty(u"ParentFont", &TControl::ParentFont, &TControl::SetParentFont, false),
             PropertyValue{0, {}}),
         componentProperty(
             u"ActiveControl", [](TObject* o) { return as<TCustomForm>(o)->ActiveControl(); },
             [](TObject* o, TComponent* c) {
                 // dynamic_cast yields nullptr for a component that is not a TWinControl, so such
                 // a reference reaches SetActiveControl as null.
                 as<TCustomForm>(o)->SetActiveControl(dynamic_cast<TWinControl*>(c));
             }),
         eventProperty(u"OnCreate", &TCustomForm::OnCreate),
         eventProperty(u"OnDestroy", &TCustomForm::OnDestroy),
         eventProperty(u"OnShow", &TCustomForm::OnShow),
         eventProperty(u"OnHide", &TCustomForm::OnHide),
         eventProperty(u"OnPaint", &TCustomForm::OnPaint),
         eventProperty(u"OnClose", &TCustomForm::OnClose),
         eventProperty(u"OnCloseQuery", &TCustomForm::OnCloseQuery)});
    // Labels get ParentColor with a default of 1. Combined with colorProperty's predicate, a
    // label's Color is therefore not stored unless ParentColor is turned off. TRadioButton and
    // TGroupBox repeat the same override.
    registerClass(
        classOf<TLabel>(), u"TGraphicControl",
        {booleanProperty(u"AutoSize", &TLabel::AutoSize, &TLabel::SetAutoSize, true),
         enumProperty(u"Alignment", &TLabel::Alignment, &TLabel::SetAlignment, alignmentNames,
                      taLeftJustify),
         enumProperty(u"Layout", &TLabel::Layout, &TLabel::SetLayout,
                      {u"tlTop", u"tlCenter", u"tlBottom"}, tlTop),
         booleanProperty(u"Transparent", &TLabel::Transparent, &TLabel::SetTransparent, false),
         componentProperty(
             u"FocusControl", [](TObject* o) { return as<TLabel>(o)->FocusControl(); },
             [](TObject* o, TComponent* c) {
                 // Any component that is not a TWinControl becomes a null FocusControl.
                 as<TLabel>(o)->SetFocusControl(dynamic_cast<TWinControl*>(c));
             }),
         withDefault(booleanProperty(u"ParentColor", &TControl::ParentColor,
                                     &TControl::SetParentColor, true),
                     PropertyValue{1, {}})});
    registerClass(
        classOf<TStaticText>(), u"TCustomControl",
        {enumProperty(u"BorderStyle", &TStaticText::BorderStyle, &TStaticText::SetBorderStyle,
                      {u"sbsNone", u"sbsSingle", u"sbsSunken"}, sbsNone)});
    // Edits set the Color default to clWindow twice, as colorProperty's fallback and again through
    // withDefault. They also default Cursor to crIBeam instead of TControl's 0.
    registerClass(
        classOf<TEdit>(), u"TCustomControl",
        {withDefault(colorProperty(clWindow), PropertyValue{clWindow, {}}),
         integerProperty(u"Cursor", &TControl::Cursor, &TControl::SetCursor, crIBeam),
         stringProperty(u"ImeName", &TWinControl::ImeName, &TWinControl::SetImeName, String()),
         integerProperty(u"MaxLength", &TEdit::MaxLength, &TEdit::SetMaxLength, 0),
         booleanProperty(u"ReadOnly", &TEdit::ReadOnly, &TEdit::SetReadOnly, false),
         stringProperty(u"Text", &TControl::Text, &TControl::SetText, String()),
         eventProperty(u"OnChange", &TEdit::OnChange)});
    // Registered under TEdit rather than TCustomControl. The inherited Text is re-declared as not
    // stored, alongside the integer Value property.
    registerClass(
        classOf<TSpinEdit>(), u"TEdit",
        {booleanProperty(u"EditorEnabled", &TSpinEdit::EditorEnabled, &TSpinEdit::SetEditorEnabled,
                         true),
         integerProperty(u"Increment", &TSpinEdit::Increment, &TSpinEdit::SetIncrement, 1),
         integerProperty(u"MaxValue", &TSpinEdit::MaxValue, &TSpinEdit::SetMaxValue, 0),
         integerProperty(u"MinValue", &TSpinEdit::MinValue, &TSpinEdit::SetMinValue, 0),
         notStored(stringProperty(u"Text", &TControl::Text, &TControl::SetText)),
         integerProperty(u"Value", &TSpinEdit::Value, &TSpinEdit::SetValue, 0)});
    registerClass(
        classOf<TButton>(), u"TCustomControl",
        {booleanProperty(u"Cancel", &TButton::Cancel, &TButton::SetCancel, false),
         booleanProperty(u"Default", &TButton::Default, &TButton::SetDefault, false),
         booleanProperty(u"HotTrack", &TButton::HotTrack, &TButton::SetHotTrack, false),
         integerProperty(u"ModalResult", &TButton::ModalResult, &TButton::SetModalResult, 0)});
    registerClass(
        classOf<TRadioButton>(), u"TCustomControl",
        {booleanProperty(u"Checked", &TRadioButton::Checked, &TRadioButton::SetChecked, false),
         booleanProperty(u"HotTrack", &TRadioButton::HotTrack, &TRadioButton::SetHotTrack, false),
         withDefault(booleanProperty(u"ParentColor", &TControl::ParentColor,
                                     &TControl::SetParentColor, true),
                     PropertyValue{1, {}})});
    registerClass(classOf<TGroupBox>(), u"TCustomControl",
                  {withDefault(booleanProperty(u"ParentColor", &TControl::ParentColor,
                                               &TControl::SetParentColor, true),
                               PropertyValue{1, {}})});
    // Panels default Alignment to taCenter and BevelOuter to bvRaised. They reuse borderNames with
    // bsNone as the default, where forms use bsSizeable.
    registerClass(classOf<TPanel>(), u"TCustomControl",
                  {enumProperty(u"Alignment", &TPanel::Alignment, &TPanel::SetAlignment,
                                alignmentNames, taCenter),
                   enumProperty(u"BevelInner", &TPanel::BevelInner, &TPanel::SetBevelInner,
                                bevelNames, bvNone),
                   enumProperty(u"BevelOuter", &TPanel::BevelOuter, &TPanel::SetBevelOuter,
                                bevelNames, bvRaised),
                   integerProperty(u"BevelWidth", &TPanel::BevelWidth, &TPanel::SetBevelWidth, 1),
                   enumProperty(u"BorderStyle", &TPanel::BorderStyle, &TPanel::SetBorderStyle,
                                borderNames, bsNone)});
    registerClass(
        classOf<TPageControl>(), u"TCustomControl",
        {componentProperty(
             u"ActivePage", [](TObject* o) { return as<TPageControl>(o)->ActivePage(); },
             [](TObject* o, TComponent* c) {
                 // A component that is not a TTabSheet arrives at SetActivePage as null.
                 as<TPageControl>(o)->SetActivePage(dynamic_cast<TTabSheet*>(c));
             }),
         integerProperty(u"TabHeight", &TPageControl::TabHeight, &TPageControl::SetTabHeight, 0),
         eventProperty(u"OnChange", &TPageControl::OnChange),
         eventProperty(u"OnChanging", &TPageControl::OnChanging)});
    // Visible on a tab sheet gets a default of 1 and is never stored.
    registerClass(
        classOf<TTabSheet>(), u"TCustomControl",
        {notStored(withDefault(
             booleanProperty(u"Visible", &TControl::Visible, &TControl::SetVisible, true),
             PropertyValue{1, {}})),
         componentProperty(
             u"PageControl", [](TObject* o) { return as<TTabSheet>(o)->PageControl(); },
             [](TObject* o, TComponent* c) {
                 // A component that is not a TPageControl arrives at SetPageControl as null.
                 as<TTabSheet>(o)->SetPageControl(dynamic_cast<TPageControl*>(c));
             }),
         booleanProperty(u"TabVisible", &TTabSheet::TabVisible, &TTabSheet::SetTabVisible, true)});
    registerClass(
        classOf<TScrollBar>(), u"TCustomControl",
        {enumProperty(u"Kind", &TScrollBar::Kind, &TScrollBar::SetKind,
                      {u"sbHorizontal", u"sbVertical"}, sbHorizontal),
         integerProperty(u"LargeChange", &TScrollBar::LargeChange, &TScrollBar::SetLargeChange, 1),
         integerProperty(u"Max", &TScrollBar::Max, &TScrollBar::SetMax, 100),
         integerProperty(u"Min", &TScrollBar::Min, &TScrollBar::SetMin, 0),
         integerProperty(u"PageSize", &TScrollBar::PageSize, &TScrollBar::SetPageSize, 0),
         integerProperty(u"Position", &TScrollBar::Position, &TScrollBar::SetPosition, 0),
         integerProperty(u"SmallChange", &TScrollBar::SmallChange, &TScrollBar::SetSmallChange, 1),
         eventProperty(u"OnChange", &TScrollBar::OnChange),
         eventProperty(u"OnScroll", &TScrollBar::OnScroll)});
}

} // namespace vcl
