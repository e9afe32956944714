#pragma once
// Base of everything that has a name and an owner: controls, data sets, data
// sources, connections. An owner destroys the components it owns, and tells
// whoever listens when it is destroyed.

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>
#include "platform/data/Export.h"
#include "platform/data/Text.h"

namespace hlv {

class HLV_DATA_API TObject {
public:
    virtual ~TObject() = default;
};

class HLV_DATA_API TComponent : public TObject {
public:
    explicit TComponent(TComponent* owner = nullptr, std::string name = {}) : name_(std::move(name)), owner_(owner) {}
    TComponent(const TComponent&) = delete;
    TComponent& operator=(const TComponent&) = delete;

    ~TComponent() override {
        // Listeners learn of the destruction before the owned components go.
        auto listeners = std::move(destroyListeners_);
        for (auto& l : listeners) l(*this);
        while (!owned_.empty()) owned_.pop_back();
    }

    const std::string& Name() const { return name_; }
    void SetName(std::string n) { name_ = std::move(n); }
    TComponent* Owner() const { return owner_; }
    int Tag() const { return tag_; }
    void SetTag(int t) { tag_ = t; }

    // Creates a component owned by this one; the owner destroys it.
    template <class T, class... Args>
    T& Own(Args&&... args) {
        auto p = std::make_unique<T>(std::forward<Args>(args)...);
        T& ref = *p;
        owned_.push_back(std::move(p));
        named_.push_back(&ref);
        return ref;
    }
    // Registers a component that lives elsewhere (a member) under this owner's
    // name lookup without taking its ownership.
    void Register(TComponent& c) { named_.push_back(&c); }

    // The component of that name among those this one owns or registered
    // (case-insensitive, as component names are), or null.
    TComponent* FindComponent(const std::string& name) const {
        for (TComponent* c : named_)
            if (SameText(c->Name(), name)) return c;
        return nullptr;
    }
    const std::vector<TComponent*>& Components() const { return named_; }
    int ComponentCount() const { return static_cast<int>(named_.size()); }

    void AddDestroyListener(std::function<void(TComponent&)> l) { destroyListeners_.push_back(std::move(l)); }

private:
    std::string name_;
    TComponent* owner_ = nullptr;
    int tag_ = 0;
    std::vector<std::unique_ptr<TComponent>> owned_;
    std::vector<TComponent*> named_;
    std::vector<std::function<void(TComponent&)>> destroyListeners_;
};

}  // namespace hlv
