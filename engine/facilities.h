#pragma once

#include <map>
#include <memory>
#include <typeindex>

namespace engine {

// The platform facilities the app may use, one implementation per interface.
// Plug-ins provide them at registration; the app looks them up; tests provide fakes.
class Facilities {
public:
    template <class F>
    void provide(std::shared_ptr<F> facility) { items_[typeid(F)] = std::move(facility); }

    // nullptr when no implementation was provided.
    template <class F>
    std::shared_ptr<F> get() const {
        auto it = items_.find(typeid(F));
        return it == items_.end() ? nullptr : std::static_pointer_cast<F>(it->second);
    }

private:
    std::map<std::type_index, std::shared_ptr<void>> items_;
};

}  // namespace engine
