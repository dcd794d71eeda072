#pragma once
// Something that happens: cards coming to rest, a question answered, a message from the peer.
// Raising it wakes whatever waits on it: routines waiting with WaitFor look at their condition in
// the next routine pass, and components that Listen to it run their Update in the next update
// pass. Raising it when nobody waits costs nothing but the look.
//
// The owner raises it wherever the things that waiters look at change; a waiter's condition says
// what it really waits for, so a raise too many is harmless and a raise too few leaves a waiter
// asleep.
namespace pelmora {

struct WaitFor;

class Signal {
public:
    Signal() = default;
    Signal(const Signal&) = delete;
    Signal& operator=(const Signal&) = delete;
    ~Signal();

    void Raise() const;

private:
    friend class Engine;
    friend struct WaitFor;
    mutable int waiters_ = 0;    // routines waiting on it
    mutable int listeners_ = 0;  // components listening to it
};

}  // namespace pelmora
