#pragma once
// Resumable routines: a member function returning Routine is a timed sequence whose body reads
// like its steps. It runs at once up to its first wait, then the frame loop resumes it:
//
//     Routine GameManager::First() {
//         co_await WaitWhile([this] { return CardMove > 0; });
//         TimeStop = false;
//     }
//
// A wait whose condition already holds does not suspend (it behaves like a polling loop that
// finds nothing to wait for). Routines are started on a component and end with it.
#include <coroutine>
#include <functional>

namespace pelmora {

struct RoutineWait {
    enum class Kind { None, Frame, Seconds, While, Until };
    Kind kind = Kind::None;
    double due = 0;  // engine time at which a Seconds wait ends
    std::function<bool()> condition;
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

double RoutineNow();  // engine time, for the waits below

// Waits until the next frame.
struct NextFrame {
    bool await_ready() const noexcept { return false; }
    void await_suspend(Routine::Handle h) const noexcept {
        RoutineWait& w = h.promise().wait;
        w.kind = RoutineWait::Kind::Frame;
        if (w.condition) w.condition = nullptr;
    }
    void await_resume() const noexcept {}
};

// Waits the given seconds of frame time; resumes in the first frame at or after that moment.
struct WaitSeconds {
    double seconds;
    explicit WaitSeconds(double s) : seconds(s) {}
    bool await_ready() const noexcept { return false; }
    void await_suspend(Routine::Handle h) const noexcept {
        RoutineWait& w = h.promise().wait;
        w.kind = RoutineWait::Kind::Seconds;
        w.due = RoutineNow() + seconds;
        if (w.condition) w.condition = nullptr;
    }
    void await_resume() const noexcept {}
};

// Waits a frame at a time while the condition holds.
struct WaitWhile {
    std::function<bool()> condition;
    explicit WaitWhile(std::function<bool()> c) : condition(std::move(c)) {}
    bool await_ready() const { return !condition(); }
    void await_suspend(Routine::Handle h) {
        RoutineWait& w = h.promise().wait;
        w.kind = RoutineWait::Kind::While;
        w.condition = std::move(condition);
    }
    void await_resume() const noexcept {}
};

// Waits a frame at a time until the condition holds.
struct WaitUntil {
    std::function<bool()> condition;
    explicit WaitUntil(std::function<bool()> c) : condition(std::move(c)) {}
    bool await_ready() const { return condition(); }
    void await_suspend(Routine::Handle h) {
        RoutineWait& w = h.promise().wait;
        w.kind = RoutineWait::Kind::Until;
        w.condition = std::move(condition);
    }
    void await_resume() const noexcept {}
};

}  // namespace pelmora
