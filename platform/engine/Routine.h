#pragma once
// Resumable routines: a member function returning Routine is a timed sequence whose body reads
// like its steps. It runs at once up to its first wait, then the frame loop resumes it when what
// it waits for has come:
//
//     Routine GameManager::First() {
//         co_await WaitFor(CardsAtRest, [this] { return CardMove == 0; });
//         ...
//     }
//
// Nothing is polled: a routine waits for a moment (WaitSeconds, NextFrame), for a signal after
// which its condition holds (WaitFor), or for a value someone hands it (Reply). Only PollUntil,
// for outside work that tells nobody when it is done (a download), looks once per frame.
// A wait whose condition already holds does not suspend. Routines are started on a component and
// end with it.
#include <coroutine>
#include <cstddef>
#include <functional>
#include <memory>

#include "platform/engine/Seconds.h"
#include "platform/engine/Signal.h"

namespace pelmora {

struct RoutineWait {
    enum class Kind { None, Frame, Seconds, Signal, Poll, Reply };
    Kind kind = Kind::None;
    double due = 0;                  // Seconds: the engine time at which the wait ends
    const Signal* signal = nullptr;  // Signal: what wakes the routine to look at its condition
    std::function<bool()> condition; // Signal, Poll: the routine goes on once this holds
    bool woken = false;              // Signal raised or reply delivered since the routine last looked
};

class Routine {
public:
    struct promise_type {
        RoutineWait wait;
        Routine get_return_object() { return Routine(std::coroutine_handle<promise_type>::from_promise(*this)); }
        std::suspend_always initial_suspend() noexcept { return {}; }
        std::suspend_always final_suspend() noexcept { return {}; }
        void return_void() noexcept {}
        void unhandled_exception() noexcept;
        // Routine frames come and go many times a second: they are kept for reuse by size.
        static void* operator new(std::size_t size);
        static void operator delete(void* frame, std::size_t size) noexcept;
    };
    using Handle = std::coroutine_handle<promise_type>;

    Routine() = default;
    explicit Routine(Handle h) : h_(h) {}
    Routine(Routine&& o) noexcept : h_(o.h_) { o.h_ = nullptr; }
    Routine& operator=(Routine&& o) noexcept {
        if (this != &o) {
            if (h_) h_.destroy();
            h_ = o.h_;
            o.h_ = nullptr;
        }
        return *this;
    }
    Routine(const Routine&) = delete;
    Routine& operator=(const Routine&) = delete;
    ~Routine() {
        if (h_) h_.destroy();
    }
    // Hands the coroutine frame over to the scheduler.
    Handle Release() {
        Handle h = h_;
        h_ = nullptr;
        return h;
    }

private:
    Handle h_ = nullptr;
};

// Identifies a started routine so that it can be stopped; 0 is "none".
using RoutineId = unsigned long long;

double RoutineNow();              // engine time, for the waits below
RoutineId RunningRoutine();       // the routine being resumed now; 0 outside routines
void WakeRoutine(RoutineId id);   // a reply for it has come (nothing when it has ended)

namespace detail {
inline void SetWait(Routine::Handle h, RoutineWait::Kind kind) {
    RoutineWait& w = h.promise().wait;
    w.kind = kind;
    w.signal = nullptr;
    w.woken = false;
    if (w.condition) w.condition = nullptr;
}
}  // namespace detail

// Waits until the next frame.
struct NextFrame {
    bool await_ready() const noexcept { return false; }
    void await_suspend(Routine::Handle h) const noexcept { detail::SetWait(h, RoutineWait::Kind::Frame); }
    void await_resume() const noexcept {}
};

// Waits the given time; resumes in the first frame at or after that moment.
struct WaitSeconds {
    Seconds span;
    explicit WaitSeconds(Seconds s) : span(s) {}
    bool await_ready() const noexcept { return false; }
    void await_suspend(Routine::Handle h) const noexcept {
        detail::SetWait(h, RoutineWait::Kind::Seconds);
        h.promise().wait.due = span.After(RoutineNow());
    }
    void await_resume() const noexcept {}
};

// Waits until the condition holds. The condition is looked at now, and again in the first frame
// after each raise of the signal: whatever can make it hold raises the signal.
struct WaitFor {
    const Signal& signal;
    std::function<bool()> condition;
    // The condition is made in place from what is given (a lambda, mostly): made in a temporary
    // and moved at once, its few bytes would be read back wider than they were just written.
    template <class F>
    WaitFor(const Signal& s, F&& c) : signal(s), condition(std::forward<F>(c)) {}
    bool await_ready() const { return condition(); }
    void await_suspend(Routine::Handle h);
    void await_resume() const noexcept {}
};

// Looks at the condition once per frame until it holds: for outside work (another thread, the
// network) that raises no signal. While a routine polls, every frame has work.
struct PollUntil {
    std::function<bool()> condition;
    explicit PollUntil(std::function<bool()> c) : condition(std::move(c)) {}
    bool await_ready() const { return condition(); }
    void await_suspend(Routine::Handle h) {
        detail::SetWait(h, RoutineWait::Kind::Poll);
        h.promise().wait.condition = std::move(condition);
    }
    void await_resume() const noexcept {}
};

// A value handed to a waiting routine by someone else: a dialog's answer, a peer's message.
//
//     Reply<bool> answer;
//     PushDialog(..., [answer](bool ok) { answer.Deliver(ok); });
//     bool ok = co_await answer;
//
// The routine resumes in the first routine pass after the delivery. A reply delivered before it
// is awaited is taken at once; later deliveries are ignored. Copies share one value.
template <class T>
class Reply {
public:
    Reply() : state_(std::make_shared<State>()) {}
    void Deliver(T value) const {
        State& s = *state_;
        if (s.ready) return;
        s.ready = true;
        s.value = std::move(value);
        if (s.waiter) WakeRoutine(s.waiter);
    }
    bool Delivered() const { return state_->ready; }
    const T& Value() const { return state_->value; }  // once delivered

    bool await_ready() const noexcept { return state_->ready; }
    void await_suspend(Routine::Handle h) const {
        detail::SetWait(h, RoutineWait::Kind::Reply);
        state_->waiter = RunningRoutine();
    }
    T await_resume() const { return state_->value; }

private:
    struct State {
        bool ready = false;
        T value{};
        RoutineId waiter = 0;
    };
    std::shared_ptr<State> state_;
};

inline void WaitFor::await_suspend(Routine::Handle h) {
    detail::SetWait(h, RoutineWait::Kind::Signal);
    RoutineWait& w = h.promise().wait;
    w.signal = &signal;
    w.condition = std::move(condition);
    ++signal.waiters_;
}

}  // namespace pelmora
