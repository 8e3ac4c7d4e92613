// A value behind one mutex, with the poisoned-lock rule: a holder that leaves by
// an exception poisons the value, and every later attempt to lock it fails with
// PoisonedLock. The thread that meets a poisoned lock ends (the main thread ends
// the process through fatal()).
#pragma once

#include <exception>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <utility>

namespace tarvo {

class PoisonedLock : public std::runtime_error {
public:
    PoisonedLock() : std::runtime_error("a lock was poisoned by a holder that failed") {}
};

template <class T>
class Guarded {
public:
    class Locked {
    public:
        Locked(Locked&&) = delete;
        Locked& operator=(Locked&&) = delete;
        ~Locked() {
            if (std::uncaught_exceptions() > exceptions_at_lock_) owner_->poisoned_ = true;
        }
        T& operator*() { return owner_->value_; }
        T* operator->() { return &owner_->value_; }

    private:
        friend class Guarded;
        explicit Locked(Guarded* owner)
            : owner_(owner), lock_(owner->mutex_), exceptions_at_lock_(std::uncaught_exceptions()) {
            if (owner_->poisoned_) {
                lock_.unlock();
                throw PoisonedLock();
            }
        }
        Guarded* owner_;
        std::unique_lock<std::mutex> lock_;
        int exceptions_at_lock_;
    };

    Guarded() = default;
    explicit Guarded(T value) : value_(std::move(value)) {}

    // Throws PoisonedLock when an earlier holder failed while holding the lock.
    Locked lock() { return Locked(this); }

    bool poisoned() {
        std::lock_guard<std::mutex> hold(mutex_);
        return poisoned_;
    }

private:
    std::mutex mutex_;
    T value_{};
    bool poisoned_ = false;
};

// The shared records are reference-counted and guarded by one mutex each.
template <class T>
using Shared = std::shared_ptr<Guarded<T>>;

template <class T, class... Args>
Shared<T> make_shared_guarded(Args&&... args) {
    return std::make_shared<Guarded<T>>(T{std::forward<Args>(args)...});
}

}  // namespace tarvo
