#pragma once
// Helpers for registering properties in the resource registry: a property
// with its own setter code, one handed straight to a component's setter
// (Bool, Int, String, Color, or one of a list of enumerator names), an event
// named by handler and a reference to another component of the form. The
// control model and the host library register their classes with the same
// helpers, so every class reads its resource values the same way.

#include <functional>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/ui/Resource.h"

namespace hlv::props {

// The enumerator a resource names (its identifier as written in code);
// EResourceError for any other text.
template <class E>
E EnumValue(TResourceContext& ctx, const TResourceJson& v, const std::vector<std::pair<const char*, E>>& names) {
    std::string s = ctx.String(v);
    for (auto& [n, e] : names)
        if (s == n) return e;
    throw EResourceError(ctx.Where() + ": unknown value '" + s + "'");
}

template <class T>
void Prop(TClassRegistry& r, const std::string& cls, const std::string& name,
          std::function<void(T&, const TResourceJson&, TResourceContext&)> f) {
    r.RegisterProperty<T>(cls, name, std::move(f));
}

// A property whose value the context reads with Read (Bool, Int, String,
// Color) and hands to the component's setter.
template <auto Read, class T, class A>
void ValueProp(TClassRegistry& r, const std::string& cls, const std::string& name, void (T::*setter)(A)) {
    Prop<T>(r, cls, name,
            [setter](T& c, const TResourceJson& v, TResourceContext& ctx) { (c.*setter)((ctx.*Read)(v)); });
}
template <class T, class A>
void BoolProp(TClassRegistry& r, const std::string& cls, const std::string& name, void (T::*setter)(A)) {
    ValueProp<&TResourceContext::Bool>(r, cls, name, setter);
}
template <class T, class A>
void IntProp(TClassRegistry& r, const std::string& cls, const std::string& name, void (T::*setter)(A)) {
    ValueProp<&TResourceContext::Int>(r, cls, name, setter);
}
template <class T, class A>
void StringProp(TClassRegistry& r, const std::string& cls, const std::string& name, void (T::*setter)(A)) {
    ValueProp<&TResourceContext::String>(r, cls, name, setter);
}
template <class T, class A>
void ColorProp(TClassRegistry& r, const std::string& cls, const std::string& name, void (T::*setter)(A)) {
    ValueProp<&TResourceContext::Color>(r, cls, name, setter);
}

// An enumerated property: the value is one of the names.
template <class T, class E>
void EnumProp(TClassRegistry& r, const std::string& cls, const std::string& name, void (T::*setter)(E),
              std::type_identity_t<std::vector<std::pair<const char*, E>>> names) {
    Prop<T>(r, cls, name, [setter, names = std::move(names)](T& c, const TResourceJson& v, TResourceContext& ctx) {
        (c.*setter)(EnumValue(ctx, v, names));
    });
}

// An event property: the value names a handler of the form ("" or null clears it).
template <class T, class E>
void EventProp(TClassRegistry& r, const std::string& cls, const std::string& name, E T::*member) {
    Prop<T>(r, cls, name, [member](T& c, const TResourceJson& v, TResourceContext& ctx) {
        if (v.is_null() || (v.is_string() && v.get<std::string>().empty())) {
            c.*member = nullptr;
            return;
        }
        c.*member = ctx.Handler<E>(ctx.String(v));
    });
}

// A reference to another component of the form, set once every component
// exists (null clears it).
template <class T, class R>
void RefProp(TClassRegistry& r, const std::string& cls, const std::string& name, void (T::*setter)(R*)) {
    Prop<T>(r, cls, name, [setter](T& c, const TResourceJson& v, TResourceContext& ctx) {
        if (v.is_null()) {
            (c.*setter)(nullptr);
            return;
        }
        std::string target = ctx.String(v);
        std::string where = ctx.Where();
        ctx.Defer([&c, &ctx, setter, target, where] {
            ctx.SetWhere(where);
            (c.*setter)(&ctx.Component<R>(target));
        });
    });
}

}  // namespace hlv::props
