#include "engine/HxuConnectionHold.h"

#include "engine/HxuConnection.h"

#include <algorithm>
#include <chrono>
#include <vector>

namespace {

// The connections this thread holds now: a hold taken inside another of the same connection
// leaves it to the outer one (its command would wait behind the outer one's).
thread_local std::vector<const TConnection *> HeldHere;

} // namespace

TConnectionHold::TConnectionHold(TConnection &Connection)
{
    if (Connection.IsEnded() || std::find(HeldHere.begin(), HeldHere.end(), &Connection) != HeldHere.end())
        return;
    FConnection = &Connection;
    HeldHere.push_back(FConnection);
    FState = std::make_shared<TState>();
    Connection.Post([State = FState](TChannel &) {
        std::unique_lock Lock(State->Lock);
        State->Held = true;
        State->Changed.notify_all();
        State->Changed.wait(Lock, [&State] { return State->Released; });
    });
    std::unique_lock Lock(FState->Lock);
    FState->Changed.wait_for(Lock, std::chrono::milliseconds(HoldWaitMs), [this] { return FState->Held; });
}

TConnectionHold::~TConnectionHold()
{
    if (!FState)
        return;
    HeldHere.erase(std::find(HeldHere.begin(), HeldHere.end(), FConnection));
    const std::lock_guard Lock(FState->Lock);
    FState->Released = true;
    FState->Changed.notify_all();
}
