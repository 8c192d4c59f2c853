#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

namespace devservice {

// Media sessions by id. What is taken out is handed back to the caller and
// freed there, after the table's lock is released: stopping a pipeline waits
// for its threads, and those may be waiting for the lock.
template <class Session>
class SessionTable {
  public:
    using Ref = std::shared_ptr<Session>;

    Ref find(const std::string& id) const {
        std::lock_guard lock(mutex_);
        auto it = sessions_.find(id);
        return it == sessions_.end() ? nullptr : it->second;
    }

    void put(const std::string& id, Ref session) {
        std::lock_guard lock(mutex_);
        sessions_.emplace(id, std::move(session));
    }

    Ref take(const std::string& id) {
        std::lock_guard lock(mutex_);
        auto it = sessions_.find(id);
        if (it == sessions_.end()) return nullptr;
        Ref taken = std::move(it->second);
        sessions_.erase(it);
        return taken;
    }

    template <class Predicate>
    std::vector<Ref> takeIf(Predicate predicate) {
        std::vector<Ref> taken;
        std::lock_guard lock(mutex_);
        for (auto it = sessions_.begin(); it != sessions_.end();) {
            if (predicate(*it->second)) {
                taken.push_back(std::move(it->second));
                it = sessions_.erase(it);
            } else {
                ++it;
            }
        }
        return taken;
    }

    // Calls `visit` with each session, under the lock.
    template <class Visitor>
    void forEach(Visitor visit) const {
        std::lock_guard lock(mutex_);
        for (const auto& [id, session] : sessions_) visit(*session);
    }

    std::size_t size() const {
        std::lock_guard lock(mutex_);
        return sessions_.size();
    }

  private:
    mutable std::mutex mutex_;
    std::unordered_map<std::string, Ref> sessions_;
};

}  // namespace devservice
