#pragma once
// The spin edit: an edit of an integer in a range, with up and down buttons and arrow keys.

#include "platform/vcl/StdCtrls.h"

class TSpinEdit : public TEdit {
public:
    explicit TSpinEdit(TComponent* owner);
    String ClassName() const override { return u"TSpinEdit"; }
    int MinValue() const { return minValue_; }
    void SetMinValue(int v);
    int MaxValue() const { return maxValue_; }
    void SetMaxValue(int v);
    int Increment() const { return increment_; }
    void SetIncrement(int v) { increment_ = v; }
    // Typing allowed (otherwise only the buttons and keys change the value).
    bool EditorEnabled() const { return editorEnabled_; }
    void SetEditorEnabled(bool v) { editorEnabled_ = v; }
    // The text as a number in range; text that is not a number reads as MinValue.
    int Value() const;
    void SetValue(int v);
    void Paint() override;
    void Dispatch(TMessage& message) override;

protected:
    RECT textRect() const override;
    void KeyDown(WORD& key, TShiftState shift) override;
    void KeyPress(WCHAR& key) override;
    void MouseDown(TMouseButton button, TShiftState shift, int x, int y) override;
    void MouseUp(TMouseButton button, TShiftState shift, int x, int y) override;

private:
    int checkValue(int v) const;
    int buttonWidth() const { return 15; }

    int minValue_ = 0;
    int maxValue_ = 0;
    int increment_ = 1;
    bool editorEnabled_ = true;
    int pressed_ = 0; // +1 up, -1 down
};
