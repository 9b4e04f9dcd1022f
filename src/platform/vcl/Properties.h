#pragma once
// Published properties and the class registry: each class declares a table of its stored
// properties (name, kind, getter, setter, declared default); the form reader and writer go
// through these tables, and RegisterComponents puts classes on a palette page.

#include "platform/vcl/Controls.h"

#include <any>
#include <functional>
#include <optional>
#include <type_traits>
#include <typeinfo>
#include <vector>

namespace vcl {

enum class PropertyKind { Integer, Boolean, String, Enumeration, Set, Color, Component, Event };

// An event handler a root offers by name, of whatever event type; it binds only to events of
// exactly that type.
class Method {
public:
    Method() = default;
    template <class R, class... A> Method(std::function<R(A...)> handler) {
        if (handler) {
            handler_ = std::move(handler);
        }
    }
    explicit operator bool() const { return handler_.has_value(); }
    // The handler as an event of type E, or null when it has another type.
    template <class E> const E* as() const { return std::any_cast<E>(&handler_); }

private:
    std::any handler_;
};

// A member function of a root as a handler: method(this, &TForm1::ListKeyDown).
template <class C, class... A> Method method(C* object, void (C::*handler)(A...)) {
    return std::function<void(A...)>(
        [object, handler](A... args) { (object->*handler)(std::forward<A>(args)...); });
}

// A property's value as the text form holds it.
struct PropertyValue {
    // Integer, Boolean, Enumeration (index), Set (bits), Color; for a Component being set, the
    // address of the component the reader resolved its name to.
    long long number = 0;
    String text; // String, and the name of a Component or Event
    bool operator==(const PropertyValue&) const = default;
};

struct PropertyInfo {
    String name; // dotted for nested objects ("Font.Name")
    PropertyKind kind;
    std::function<PropertyValue(TObject*)> get;
    std::function<void(TObject*, const PropertyValue&)> set;
    // Without a declared default the property is always written.
    std::optional<PropertyValue> defaultValue;
    // Names of an enumeration's values or a set's bits, in order.
    std::vector<String> names;
    // For events: stores the handler the reader found in the root's method table; false when
    // the handler's type is not the event's.
    std::function<bool(TObject*, const Method&)> bind;
    // When set, the writer stores the property only where this answers true.
    std::function<bool(TObject*)> stored;
};

struct ClassInfo {
    String name;
    String parent; // empty at the root of the tree
    std::function<TComponent*(TComponent* owner)> create;
    std::vector<PropertyInfo> properties;
};

// A class as RegisterComponents and the reader name it, with the framework class it derives
// from (whose published properties it inherits unless it declares its own table).
struct TComponentClass {
    String name;
    std::function<TComponent*(TComponent* owner)> create;
    String base = u"TComponent";
};

// The class name of a C++ type in the global namespace, from its type information.
String typeName(const std::type_info& type);
template <class T> TComponentClass classOf() {
    const char16_t* base = std::is_base_of_v<TCustomControl, T>    ? u"TCustomControl"
                           : std::is_base_of_v<TWinControl, T>     ? u"TWinControl"
                           : std::is_base_of_v<TGraphicControl, T> ? u"TGraphicControl"
                           : std::is_base_of_v<TControl, T>        ? u"TControl"
                                                                   : u"TComponent";
    return TComponentClass{typeName(typeid(T)),
                           [](TComponent* owner) -> TComponent* { return new T(owner); }, base};
}

// Declares a class with its parent and its own published properties (the parent's are
// inherited). Registering a class again replaces its entry.
void registerClass(const TComponentClass& cls, const String& parent,
                   std::vector<PropertyInfo> properties);
const ClassInfo* findClass(const String& name);
// Every published property of a class and its parents, parents' first.
std::vector<const PropertyInfo*> publishedProperties(const String& className);
const PropertyInfo* findProperty(const String& className, const String& name);

// The classes RegisterComponents put on a palette page, in order.
std::vector<String> paletteClasses(const String& page);

// Event handlers a root component offers by name, as the form's method table does.
using MethodTable = std::function<Method(const String& name)>;

// Property helpers for tables: a getter and setter pair on member functions.
template <class C, class V>
PropertyInfo integerProperty(const String& name, V (C::*get)() const, void (C::*set)(V),
                             std::optional<long long> fallback = std::nullopt) {
    PropertyInfo p{
        name,
        PropertyKind::Integer,
        [get](TObject* o) {
            return PropertyValue{static_cast<long long>((static_cast<C*>(o)->*get)()), {}};
        },
        [set](TObject* o, const PropertyValue& v) {
            (static_cast<C*>(o)->*set)(static_cast<V>(v.number));
        },
        std::nullopt,
        {},
        {},
        {}};
    if (fallback) {
        p.defaultValue = PropertyValue{*fallback, {}};
    }
    return p;
}

template <class C>
PropertyInfo booleanProperty(const String& name, bool (C::*get)() const, void (C::*set)(bool),
                             bool fallback) {
    return PropertyInfo{
        name,
        PropertyKind::Boolean,
        [get](TObject* o) {
            return PropertyValue{(static_cast<C*>(o)->*get)() ? 1 : 0, {}};
        },
        [set](TObject* o, const PropertyValue& v) { (static_cast<C*>(o)->*set)(v.number != 0); },
        PropertyValue{fallback ? 1 : 0, {}},
        {},
        {},
        {}};
}

template <class C, class S>
PropertyInfo stringProperty(const String& name, S (C::*get)() const, void (C::*set)(const String&),
                            std::optional<String> fallback = std::nullopt) {
    PropertyInfo p{
        name,
        PropertyKind::String,
        [get](TObject* o) {
            return PropertyValue{0, (static_cast<C*>(o)->*get)()};
        },
        [set](TObject* o, const PropertyValue& v) { (static_cast<C*>(o)->*set)(v.text); },
        std::nullopt,
        {},
        {},
        {}};
    if (fallback) {
        p.defaultValue = PropertyValue{0, *fallback};
    }
    return p;
}

template <class C, class E>
PropertyInfo enumProperty(const String& name, E (C::*get)() const, void (C::*set)(E),
                          std::vector<String> names, E fallback) {
    return PropertyInfo{
        name,
        PropertyKind::Enumeration,
        [get](TObject* o) {
            return PropertyValue{static_cast<long long>((static_cast<C*>(o)->*get)()), {}};
        },
        [set](TObject* o, const PropertyValue& v) {
            (static_cast<C*>(o)->*set)(static_cast<E>(v.number));
        },
        PropertyValue{static_cast<long long>(fallback), {}},
        std::move(names),
        {},
        {}};
}

// An event member, bound by name through the root's method table; its value is the name of the
// handler the reader bound.
template <class C, class E> PropertyInfo eventProperty(const String& name, E C::*event) {
    return PropertyInfo{name,
                        PropertyKind::Event,
                        [name](TObject* o) {
                            return PropertyValue{0, static_cast<TComponent*>(o)->methodName(name)};
                        },
                        [name](TObject* o, const PropertyValue& v) {
                            static_cast<TComponent*>(o)->setMethodName(name, v.text);
                        },
                        PropertyValue{0, {}},
                        {},
                        [event](TObject* o, const Method& handler) {
                            const E* typed = handler.as<E>();
                            if (typed) {
                                static_cast<C*>(o)->*event = *typed;
                            }
                            return typed != nullptr;
                        },
                        {}};
}

// Helpers for property tables whose getters and setters are not plain member pairs.
PropertyInfo customProperty(const String& name, PropertyKind kind,
                            std::function<PropertyValue(TObject*)> get,
                            std::function<void(TObject*, const PropertyValue&)> set,
                            std::optional<PropertyValue> fallback, std::vector<String> names = {});

} // namespace vcl

// Puts component classes on a palette page and into the class registry the reader uses.
void RegisterComponents(const String& page, const std::vector<vcl::TComponentClass>& classes);
