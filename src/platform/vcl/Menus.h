#pragma once
// Menus as components a control can refer to; showing them is left to the host.

#include "platform/vcl/Classes.h"

class TPopupMenu : public TComponent {
public:
    explicit TPopupMenu(TComponent* owner) : TComponent(owner) {}
    String ClassName() const override { return u"TPopupMenu"; }
};
