#pragma once

#include <QtGlobal>

// How one I/O thread waits: on one descriptor (readable, writable or both) and on a wake-up that
// any other thread may raise. Nothing is polled: the thread sleeps in the system until one of
// them is ready or the time-out passes.
class TIoWait
{
public:
    struct TReady
    {
        bool Woken = false;
        bool Readable = false;
        bool Writable = false;
        // The other end hung up or the descriptor failed; a read tells which.
        bool Hangup = false;
        // The descriptor is no longer open (its owner replaced it).
        bool Invalid = false;
    };

    TIoWait();
    ~TIoWait();
    TIoWait(const TIoWait &) = delete;
    TIoWait &operator=(const TIoWait &) = delete;

    // False when the system gave no wake-up descriptor (out of descriptors).
    bool IsValid() const { return FWake >= 0; }
    // Ends the current or the next Wait; safe from any thread.
    void Wake();
    // Fd -1 waits for the wake-up alone; TimeoutMs -1 waits without time-out.
    TReady Wait(qintptr Fd, bool Read, bool Write, int TimeoutMs);

private:
    int FWake = -1;
};
