#pragma once

#include <array>
#include <cstddef>

namespace tessaro {

namespace detail {
inline constexpr std::size_t kMaximumTaskLocals = 16; // one per kind of per-operation memo or flag
using TaskLocalSlots = std::array<void*, kMaximumTaskLocals>;
TaskLocalSlots& currentTaskLocalSlots() noexcept;
std::size_t allocateTaskLocalSlot();
} // namespace detail

// A value bound to the running operation: visible to everything the operation calls on this thread,
// and to work it hands to other threads through TaskContext, never to another operation. Declare each
// one as a function-local static; the value itself is owned by whoever binds it.
template <typename T>
class TaskLocal {
public:
    TaskLocal() : slot_(detail::allocateTaskLocalSlot()) {}
    TaskLocal(const TaskLocal&) = delete;
    TaskLocal& operator=(const TaskLocal&) = delete;

    // The bound value, or null when none is bound.
    T* current() const noexcept { return static_cast<T*>(detail::currentTaskLocalSlots()[slot_]); }

    // Binds `value` for the lifetime of the binding and restores the previous one afterwards.
    class Binding {
    public:
        Binding(const TaskLocal& local, T* value) : slot_(local.slot_) {
            auto& slots = detail::currentTaskLocalSlots();
            previous_ = slots[slot_];
            slots[slot_] = const_cast<void*>(static_cast<const void*>(value));
        }
        ~Binding() { detail::currentTaskLocalSlots()[slot_] = previous_; }
        Binding(const Binding&) = delete;
        Binding& operator=(const Binding&) = delete;

    private:
        std::size_t slot_;
        void* previous_;
    };

private:
    std::size_t slot_;
};

// Every task-local binding of the current thread, captured so that work handed to another thread runs
// with the operation's cancellation and memos. The operation must wait for that work before its own
// bindings end.
class TaskContext {
public:
    static TaskContext capture() noexcept { return TaskContext(detail::currentTaskLocalSlots()); }

    // Installs a captured context on the current thread for the lifetime of the binding.
    class Binding {
    public:
        explicit Binding(const TaskContext& context) : previous_(detail::currentTaskLocalSlots()) {
            detail::currentTaskLocalSlots() = context.slots_;
        }
        ~Binding() { detail::currentTaskLocalSlots() = previous_; }
        Binding(const Binding&) = delete;
        Binding& operator=(const Binding&) = delete;

    private:
        detail::TaskLocalSlots previous_;
    };

private:
    explicit TaskContext(const detail::TaskLocalSlots& slots) : slots_(slots) {}
    detail::TaskLocalSlots slots_;
};

} // namespace tessaro
