#include "engine/HxuConnectionHold.h"

#include "engine/HxuConnection.h"

#include <chrono>

TConnectionHold::TConnectionHold(TConnection &Connection) : FState(std::make_shared<TState>())
{
    if (Connection.IsEnded())
        return;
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
    const std::lock_guard Lock(FState->Lock);
    FState->Released = true;
    FState->Changed.notify_all();
}
