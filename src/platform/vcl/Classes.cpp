/*
 * Implements the object model. Dispatch falls through to an empty default handler, and `delete`
 * runs BeforeDestruction before any destructor. Components own the components created with them
 * and destroy them last-created first. Free-notification links are kept on both sides, so either
 * end can unhook the other when it goes. Handler names are kept as event/method pairs for the form
 * writer.
 */
#include "platform/vcl/Classes.h"

#include <algorithm>

Exception::Exception(const String& message)
    : std::runtime_error(platform::text::toUtf8(message)), message_(message) {}

void TObject::Dispatch(TMessage& message) {
    DefaultHandler(message);
}

void TObject::DefaultHandler(TMessage&) {}

// This is a destroying delete, so the destructor has not run when it is entered and
// BeforeDestruction still sees the whole derived object.
void TObject::operator delete(TObject* object, std::destroying_delete_t) {
    object->BeforeDestruction();
    // The whole object's address, which differs from this part's under multiple inheritance.
    void* whole = dynamic_cast<void*>(object);
    object->~TObject();
    ::operator delete(whole);
}

void TPersistent::Assign(const TPersistent* source) {
    const String from = source ? source->ClassName() : u"nil";
    throw EConvertError(u"Cannot assign a " + from + u" to a " + ClassName());
}

TComponent::TComponent(TComponent* owner) {
    if (owner) {
        owner->InsertComponent(this);
    }
}

TComponent::~TComponent() {
    state_ |= csDestroying;
    // Each linked component has this one taken off its own list before being told, so it keeps no
    // reference back to it.
    for (TComponent* other : notified_) {
        std::erase(other->notified_, this);
        other->Notification(this, true);
    }
    notified_.clear();
    // Owned components go last-created first, each leaving the list as it is destroyed.
    while (!components_.empty()) {
        // Deleting a child runs its destructor, which calls RemoveComponent here and shrinks the
        // list, so the loop ends.
        delete components_.back();
    }
    if (owner_) {
        owner_->RemoveComponent(this);
    }
}

void TComponent::BeforeDestruction() {
    state_ |= csDestroying;
}

void TComponent::SetName(const String& name) {
    name_ = name;
}

TComponent* TComponent::FindComponent(const String& name) const {
    if (name.empty()) {
        return nullptr;
    }
    for (TComponent* c : components_) {
        if (platform::text::equalsNoCase(c->name_, name)) {
            return c;
        }
    }
    return nullptr;
}

void TComponent::SetDesigning(bool designing) {
    state_ = designing ? (state_ | csDesigning) : (state_ & ~unsigned(csDesigning));
    for (TComponent* c : components_) {
        c->SetDesigning(designing);
    }
}

// A component taken from another owner leaves that owner first. It takes on only the designing
// flag from its new owner.
void TComponent::InsertComponent(TComponent* component) {
    if (component->owner_) {
        component->owner_->RemoveComponent(component);
    }
    components_.push_back(component);
    component->owner_ = this;
    component->state_ |= state_ & csDesigning;
}

void TComponent::RemoveComponent(TComponent* component) {
    std::erase(components_, component);
    component->owner_ = nullptr;
    // The removal is also passed to every other owned component through Notification.
    Notification(component, true);
}

void TComponent::Notification(TComponent* component, bool removing) {
    if (removing) {
        for (TComponent* c : components_) {
            if (c != component) {
                c->Notification(component, true);
            }
        }
    }
}

void TComponent::FreeNotification(TComponent* component) {
    // Null and self are ignored, and a pair already linked is not added twice.
    if (!component || component == this) {
        return;
    }
    if (std::find(notified_.begin(), notified_.end(), component) == notified_.end()) {
        notified_.push_back(component);
        component->notified_.push_back(this);
    }
}

void TComponent::Loaded() {
    state_ &= ~unsigned(csLoading);
}

void TComponent::SetLoading(bool loading) {
    state_ = loading ? (state_ | csLoading) : (state_ & ~unsigned(csLoading));
}

String TComponent::methodName(const String& event) const {
    for (const auto& [e, m] : methodNames_) {
        if (e == event) {
            return m;
        }
    }
    return String();
}

void TComponent::setMethodName(const String& event, const String& method) {
    std::erase_if(methodNames_, [&](const auto& entry) { return entry.first == event; });
    // An empty method name only clears the event's entry.
    if (!method.empty()) {
        methodNames_.emplace_back(event, method);
    }
}

namespace vcl {
LRESULT perform(TObject* object, UINT message, WPARAM wParam, LPARAM lParam) {
    TMessage m{message, wParam, lParam, 0};
    object->Dispatch(m);
    return m.Result;
}
} // namespace vcl
