#pragma once
// Builds a form's components from a text description (JSON; the format is
// in docs/resource-format.md). Classes are created by name through a
// registry, properties are set by name, component references ("FocusControl":
// "medEmpresa") are resolved once everything is built, and events are wired
// to the handlers the form registered (TForm::RegisterHandler). An unknown
// class, property, component or handler is an EResourceError naming it and
// the component where it appeared.
//
// The controls of this library are registered at start-up; the host library
// and the data layer add their own classes with RegisterClass and
// RegisterProperty (derived classes inherit their parent class's properties).

#include <functional>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "platform/ui/Form.h"
#include "platform/ui/Graphics.h"
#include "platform/ui/Types.h"
#include "platform/ui/Export.h"

namespace hlv {

class HLV_UI_API EResourceError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class TResourceContext;

// Resources keep the order of their keys: properties are set in the order written.
using TResourceJson = nlohmann::ordered_json;

// Sets one property on a component from its JSON value.
using TPropertySetter = std::function<void(TComponent& c, const TResourceJson& value, TResourceContext& ctx)>;
// Creates a component of the class, owned by owner (the form), named name.
using TComponentFactory = std::function<TComponent&(TForm& owner, const std::string& name)>;

class HLV_UI_API TClassRegistry {
public:
    // Registers a class by name, with the class it inherits properties from
    // ("" for none), its factory and a test that a component is of the class.
    void RegisterClass(const std::string& className, const std::string& parentClass, TComponentFactory factory,
                       std::function<bool(const TComponent&)> isInstance);
    // Convenience for a class T constructible as T(TComponent* owner, std::string name).
    template <class T>
    void RegisterClass(const std::string& className, const std::string& parentClass) {
        RegisterClass(
            className, parentClass,
            [](TForm& owner, const std::string& name) -> TComponent& { return owner.Own<T>(&owner, name); },
            [](const TComponent& c) { return dynamic_cast<const T*>(&c) != nullptr; });
    }
    void RegisterProperty(const std::string& className, const std::string& property, TPropertySetter setter);
    // A property of components of type T (the component is cast for the setter).
    template <class T>
    void RegisterProperty(const std::string& className, const std::string& property,
                          std::function<void(T& c, const TResourceJson& value, TResourceContext& ctx)> setter) {
        RegisterProperty(className, property,
                         [className, property, setter](TComponent& c, const TResourceJson& v, TResourceContext& ctx) {
                             T* t = dynamic_cast<T*>(&c);
                             if (!t) throw EResourceError("property " + property + " of " + className +
                                                          " set on a component of another class");
                             setter(*t, v, ctx);
                         });
    }

    bool HasClass(const std::string& className) const;
    // Throws EResourceError for an unknown class.
    TComponent& Create(const std::string& className, TForm& owner, const std::string& name) const;
    bool IsInstance(const std::string& className, const TComponent& c) const;
    // The setter of the property for the class or the classes it inherits
    // from, or null.
    const TPropertySetter* FindProperty(const std::string& className, const std::string& property) const;

private:
    struct ClassInfo {
        std::string parent;
        TComponentFactory factory;
        std::function<bool(const TComponent&)> isInstance;
        std::map<std::string, TPropertySetter> properties;
    };
    std::map<std::string, ClassInfo> classes_;
};

// The process-wide registry, with this library's controls registered.
HLV_UI_API TClassRegistry& ClassRegistry();

// What a property setter can ask while a resource is loaded.
class HLV_UI_API TResourceContext {
public:
    TResourceContext(TForm& form, const TClassRegistry& registry) : form_(form), registry_(registry) {}
    TForm& Form() { return form_; }
    const TClassRegistry& Registry() const { return registry_; }
    // Where the loader is, for messages: "panEmpresa.OnExit".
    const std::string& Where() const { return where_; }
    void SetWhere(std::string w) { where_ = std::move(w); }

    // Runs after every component of the resource exists (component
    // references are set here).
    void Defer(std::function<void()> f) { deferred_.push_back(std::move(f)); }
    // The component of that name in the form (or the form itself), checked to
    // be of type T; EResourceError otherwise. Use inside Defer.
    template <class T>
    T& Component(const std::string& name) {
        TComponent* c = FindNamed(name);
        if (!c) throw EResourceError(where_ + ": unknown component '" + name + "'");
        T* t = dynamic_cast<T*>(c);
        if (!t) throw EResourceError(where_ + ": component '" + name + "' is not of the expected class");
        return *t;
    }
    // An event bound by name to the form's handler (TForm::BindHandler);
    // EResourceError for an unknown handler or one of another signature.
    template <class E>
    E Handler(const std::string& name) {
        try {
            return form_.BindHandler<E>(name);
        } catch (const std::invalid_argument& e) {
            throw EResourceError(where_ + ": " + e.what());
        }
    }
    // Values: an EResourceError naming Where() when the JSON kind is wrong.
    std::string String(const TResourceJson& v);
    int Int(const TResourceJson& v);
    bool Bool(const TResourceJson& v);
    // A colour: a number (0x00BBGGRR), a name ("clInfoBk") or "#RRGGBB".
    TColor Color(const TResourceJson& v);
    // {"Name": ..., "Size": ..., "Bold": ..., "Italic": ..., "Color": ...}, each optional, over base.
    TFont Font(const TResourceJson& v, const TFont& base);
    // {"Width": w, "Height": h, "Palette": {"x": colour, ...}, "Rows": ["xx..", ...]}
    TBitmap Bitmap(const TResourceJson& v);

    void RunDeferred();

private:
    TComponent* FindNamed(const std::string& name);

    TForm& form_;
    const TClassRegistry& registry_;
    std::string where_;
    std::vector<std::function<void()>> deferred_;
};

// Loads the description into form: sets the form's own properties, creates
// (or, marked "Inherited", finds) each component, sets its properties, places
// it in its parent, and wires its events. Throws EResourceError; on a failure
// the components already created stay owned by the form.
HLV_UI_API void LoadFormResource(TForm& form, const std::string& jsonText, const TClassRegistry& registry = ClassRegistry());
HLV_UI_API void LoadFormResource(TForm& form, const TResourceJson& description, const TClassRegistry& registry = ClassRegistry());

}  // namespace hlv
