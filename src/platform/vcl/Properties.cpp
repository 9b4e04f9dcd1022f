/*
 * Keeps one process-wide class registry: ClassInfo entries keyed by upper-cased name, plus palette
 * entries as (page, class) pairs. Every lookup first registers the standard classes once, so
 * findClass works before anyone else has registered. publishedProperties walks a class's parent
 * chain and merges the tables root first, letting a subclass redeclare a property.
 * RegisterComponents describes classes the registry does not know yet, fills in a missing factory
 * on ones it does, and moves each class to the end of the given page.
 */
#include "platform/vcl/Properties.h"

#include <cxxabi.h>

#include <cstdlib>
#include <map>
#include <memory>

namespace vcl {

void registerStandardClasses();

namespace {

struct Registry {
    // Upper-cased keys make lookups case-insensitive; ClassInfo.name keeps the name as registered.
    std::map<String, ClassInfo> classes; // by upper-case name
    std::vector<std::pair<String, String>> palette;
};

Registry& registry() {
    // Allocated on first use and never deleted, so it is still there while other static objects
    // are destroyed.
    static Registry* instance = new Registry;
    return *instance;
}

void ensureStandard() {
    // A function-local static's initializer runs once, even with concurrent first calls.
    static const bool done = [] {
        registerStandardClasses();
        return true;
    }();
    (void)done;
}

} // namespace

PropertyInfo customProperty(const String& name, PropertyKind kind,
                            std::function<PropertyValue(TObject*)> get,
                            std::function<void(TObject*, const PropertyValue&)> set,
                            std::optional<PropertyValue> fallback, std::vector<String> names) {
    // bind and stored are left empty.
    return PropertyInfo{
        name, kind, std::move(get), std::move(set), std::move(fallback), std::move(names), {}, {}};
}

String typeName(const std::type_info& type) {
    int status = 0;
    // __cxa_demangle allocates with malloc, hence free as the deleter; if demangling fails, the
    // mangled name is used as it stands.
    std::unique_ptr<char, void (*)(void*)> name(
        abi::__cxa_demangle(type.name(), nullptr, nullptr, &status), std::free);
    return platform::text::fromUtf8(status == 0 && name ? name.get() : type.name());
}

void registerClass(const TComponentClass& cls, const String& parent,
                   std::vector<PropertyInfo> properties) {
    // Replaces any earlier entry under the same name.
    registry().classes[platform::text::upperCase(cls.name)] =
        ClassInfo{cls.name, parent, cls.create, std::move(properties)};
}

const ClassInfo* findClass(const String& name) {
    ensureStandard();
    const auto found = registry().classes.find(platform::text::upperCase(name));
    return found == registry().classes.end() ? nullptr : &found->second;
}

std::vector<const PropertyInfo*> publishedProperties(const String& className) {
    std::vector<const ClassInfo*> chain;
    // The walk ends at a class with an empty parent or at a parent that is not registered.
    for (const ClassInfo* c = findClass(className); c; c = findClass(c->parent)) {
        chain.push_back(c);
        if (c->parent.empty()) {
            break;
        }
    }
    std::vector<const PropertyInfo*> result;
    // Walking from the root down puts parents' properties first.
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
        for (const PropertyInfo& p : (*it)->properties) {
            // A class may redeclare an inherited property with another default.
            std::erase_if(result, [&](const PropertyInfo* q) { return q->name == p.name; });
            result.push_back(&p);
        }
    }
    return result;
}

const PropertyInfo* findProperty(const String& className, const String& name) {
    for (const PropertyInfo* p : publishedProperties(className)) {
        if (platform::text::equalsNoCase(p->name, name)) {
            return p;
        }
    }
    return nullptr;
}

std::vector<String> paletteClasses(const String& page) {
    std::vector<String> names;
    // Entries come back in the order they were added.
    for (const auto& [p, cls] : registry().palette) {
        if (p == page) {
            names.push_back(cls);
        }
    }
    return names;
}

} // namespace vcl

void RegisterComponents(const String& page, const std::vector<vcl::TComponentClass>& classes) {
    auto& palette = vcl::registry().palette;
    for (const vcl::TComponentClass& cls : classes) {
        const vcl::ClassInfo* known = vcl::findClass(cls.name);
        // An unknown class is registered under its base with no table of its own; a known class
        // without a factory gets this one; a known class with a factory is left unchanged.
        if (!known) {
            // A class nobody described publishes what its framework base does.
            vcl::registerClass(cls, cls.base, {});
        } else if (!known->create) {
            // Written through the map, since findClass hands back a const entry.
            vcl::registry().classes[platform::text::upperCase(cls.name)].create = cls.create;
        }
        // A class sits on only one page: registering it again, even on the same page, removes the
        // earlier entry and appends it at the end.
        std::erase_if(palette, [&](const auto& entry) { return entry.second == cls.name; });
        palette.emplace_back(page, cls.name);
    }
}
