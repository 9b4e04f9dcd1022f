#pragma once
// The object model under every component: TObject with message dispatch, TPersistent,
// TComponent with its owner and owned components, the framework's exception class and the
// small types the events pass.

#include "platform/kernel/Messages.h"
#include "platform/kernel/Text.h"

#include <functional>
#include <memory>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

class TObject;
class TComponent;

// The framework's exception: a message the user can be shown as it is.
class Exception : public std::runtime_error {
public:
    explicit Exception(const String& message);
    const String& Message() const { return message_; }

private:
    String message_;
};

class EConvertError : public Exception {
    using Exception::Exception;
};
class EInvalidOperation : public Exception {
    using Exception::Exception;
};

using TNotifyEvent = std::function<void(TObject* sender)>;

enum TShiftFlag : unsigned {
    ssShift = 1,
    ssAlt = 2,
    ssCtrl = 4,
    ssLeft = 8,
    ssRight = 16,
    ssMiddle = 32,
    ssDouble = 64,
};
// A set of TShiftFlag bits.
using TShiftState = unsigned;

class TObject {
public:
    virtual ~TObject() = default;
    // Runs while the whole object still stands, before any destructor: `delete` on a framework
    // object calls it first, so a handler raised from it can reach every derived member. Objects
    // that live on the stack or inside others end without it.
    virtual void BeforeDestruction() {}
    static void operator delete(TObject* object, std::destroying_delete_t);
    // Message dispatch by number: a class that handles a message overrides Dispatch, handles its
    // numbers and passes the rest to its base; what nobody handles reaches DefaultHandler.
    virtual void Dispatch(TMessage& message);
    virtual void DefaultHandler(TMessage& message);
    virtual String ClassName() const { return u"TObject"; }
};

class TPersistent : public TObject {
public:
    String ClassName() const override { return u"TPersistent"; }
    virtual void Assign(const TPersistent* source);
};

enum TComponentStateFlag : unsigned {
    csLoading = 1,
    csReading = 2,
    csWriting = 4,
    csDestroying = 8,
    csDesigning = 16,
};
using TComponentState = unsigned;

class TComponent : public TPersistent {
public:
    explicit TComponent(TComponent* owner);
    ~TComponent() override;
    TComponent(const TComponent&) = delete;
    TComponent& operator=(const TComponent&) = delete;

    String ClassName() const override { return u"TComponent"; }

    TComponent* Owner() const { return owner_; }
    const String& Name() const { return name_; }
    virtual void SetName(const String& name);
    int ComponentCount() const { return static_cast<int>(components_.size()); }
    TComponent* Components(int index) const { return components_.at(index); }
    // By name, without regard to case, among the owned components.
    TComponent* FindComponent(const String& name) const;
    TComponentState ComponentState() const { return state_; }
    void SetDesigning(bool designing);

    void InsertComponent(TComponent* component);
    void RemoveComponent(TComponent* component);

    // Told when a component this one refers to goes away, so the reference can be dropped.
    virtual void Notification(TComponent* component, bool removing);
    void FreeNotification(TComponent* component);

    // Called once the reader has set every stored property.
    virtual void Loaded();
    void BeforeDestruction() override;
    void SetLoading(bool loading);

    // Names of the handlers the form reader bound to this component's events, for the writer.
    String methodName(const String& event) const;
    void setMethodName(const String& event, const String& method);

protected:
    TComponentState state_ = 0;

private:
    TComponent* owner_ = nullptr;
    String name_;
    std::vector<TComponent*> components_;
    std::vector<TComponent*> notified_;
    std::vector<std::pair<String, String>> methodNames_;
};

namespace vcl {
// Dispatches the message to the object and answers its result.
LRESULT perform(TObject* object, UINT message, WPARAM wParam, LPARAM lParam);
} // namespace vcl
