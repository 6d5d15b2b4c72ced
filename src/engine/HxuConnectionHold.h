#pragma once

#include <condition_variable>
#include <memory>
#include <mutex>

class TConnection;

// Holds the connection's I/O thread in a command while it lives, so that nothing is read meanwhile:
// subscribers that join under it all get the same bytes from the first on (a greeting the peer
// sends on connecting). A connection that runs no command within HoldWaitMs (it has ended, or a
// long send is ahead) is not held. A hold taken while this thread holds the same connection already
// does nothing: the outer one holds it.
class TConnectionHold
{
public:
    static constexpr int HoldWaitMs = 1000;

    explicit TConnectionHold(TConnection &Connection);
    ~TConnectionHold();
    TConnectionHold(const TConnectionHold &) = delete;
    TConnectionHold &operator=(const TConnectionHold &) = delete;

private:
    struct TState
    {
        std::mutex Lock;
        std::condition_variable Changed;
        bool Held = false;
        bool Released = false;
    };
    const TConnection *FConnection = nullptr;
    // Null for a hold that does nothing.
    std::shared_ptr<TState> FState;
};
