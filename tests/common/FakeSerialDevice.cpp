/*
 * Implements the scripted serial device. Every call reads its outcome from the shared
 * FakeSerialScript and writes what it did back into it, so a test that holds the same script can
 * steer and inspect the device while the channel under test owns it. A failing call stores its
 * errno through Fail and returns false or -1. The installer replaces the program's serial device
 * factory with one that builds fakes on the script, and clears the factory when it is destroyed.
 */
#include "FakeSerialDevice.h"

#include <cerrno>
#include <cstring>
#include <sys/eventfd.h>
#include <unistd.h>

// The eventfd is never written, so its descriptor never turns readable; Handle() hands it out so
// that code waiting on the device sleeps.
FakeSerialDevice::FakeSerialDevice(std::shared_ptr<FakeSerialScript> script)
    : FScript(std::move(script)), FIdle(::eventfd(0, EFD_CLOEXEC))
{}

FakeSerialDevice::~FakeSerialDevice()
{
    // Close only marks the script closed; the eventfd itself is released here, unless creating it
    // had failed.
    Close();
    if (FIdle >= 0)
        ::close(FIdle);
}

bool FakeSerialDevice::Fail(int code)
{
    FLastError = code;
    return false;
}

bool FakeSerialDevice::Open(const QString &path, const TSerialOutputLines &lines)
{
    // The path is recorded even when the open is scripted to fail.
    FScript->OpenedPath = path;
    if (FScript->OpenError != 0)
        return Fail(FScript->OpenError);
    FScript->IsOpen = true;
    // Opening resets the line settings to defaults, takes only DTR and RTS from the request, and
    // counts a raise for each line that opens high.
    FScript->State = TSerialDcb();
    FScript->State.Dtr = lines.Dtr;
    FScript->State.Rts = lines.Rts;
    FScript->DtrRaises += lines.Dtr ? 1 : 0;
    FScript->RtsRaises += lines.Rts ? 1 : 0;
    return true;
}

void FakeSerialDevice::Close()
{
    FScript->IsOpen = false;
}

bool FakeSerialDevice::GetState(TSerialDcb &dcb)
{
    if (!FScript->IsOpen)
        return Fail(EBADF);
    dcb = FScript->State;
    return true;
}

bool FakeSerialDevice::SetState(const TSerialDcb &dcb)
{
    // Counted before any check, so refused calls still show up.
    ++FScript->SetStateCalls;
    if (!FScript->IsOpen)
        return Fail(EBADF);
    if (FScript->SetStateError != 0)
        return Fail(FScript->SetStateError);
    // A raise counts only when a line goes from low to high compared with the state before this
    // call.
    FScript->DtrRaises += dcb.Dtr && !FScript->State.Dtr ? 1 : 0;
    FScript->RtsRaises += dcb.Rts && !FScript->State.Rts ? 1 : 0;
    FScript->State = dcb;
    return true;
}

bool FakeSerialDevice::GetQueues(qint32 &inQueue, qint32 &outQueue)
{
    if (!FScript->IsOpen)
        return Fail(EBADF);
    if (FScript->QueueError != 0)
        return Fail(FScript->QueueError);
    // The input queue is the number of bytes still left in Incoming.
    inQueue = qint32(FScript->Incoming.size());
    outQueue = FScript->OutQueue;
    return true;
}

qint64 FakeSerialDevice::Read(char *data, qint64 maxLength)
{
    ++FScript->ReadCalls;
    if (FScript->ReadError != 0)
        return Fail(FScript->ReadError), -1;
    // Takes up to maxLength bytes from the front of Incoming and removes them; with nothing queued
    // it returns 0.
    const qint64 n = qMin<qint64>(maxLength, FScript->Incoming.size());
    std::memcpy(data, FScript->Incoming.constData(), size_t(n));
    FScript->Incoming.remove(0, n);
    return n;
}

qint64 FakeSerialDevice::Write(const char *data, qint64 length)
{
    ++FScript->WriteCalls;
    if (FScript->WriteError != 0)
        return Fail(FScript->WriteError), -1;
    // WriteChunk caps one call, so with WriteChunk 4 and 10 bytes, 4 are kept and 4 returned.
    // Taking nothing from a non-empty buffer counts as a stall: LastError becomes StallError, yet
    // the call returns 0, not -1.
    const qint64 n = FScript->WriteChunk < 0 ? length : qMin(length, FScript->WriteChunk);
    if (n == 0 && length > 0)
        FLastError = FScript->StallError;
    FScript->Written.append(data, n);
    return n;
}

bool FakeSerialDevice::Purge(TSerialQueue queue)
{
    if (queue == TSerialQueue::Input) {
        ++FScript->InPurges;
        if (FScript->InPurgeError != 0)
            return Fail(FScript->InPurgeError);
        // An input purge drops every queued byte; an output purge only counts, and Written keeps
        // what was written.
        FScript->Incoming.clear();
    } else {
        ++FScript->OutPurges;
        if (FScript->OutPurgeError != 0)
            return Fail(FScript->OutPurgeError);
    }
    return true;
}

bool FakeSerialDevice::GetModemStatus(quint32 &bits)
{
    // Unlike the state and queue calls, modem status and breaks do not require the device to be
    // open.
    if (FScript->ModemError != 0)
        return Fail(FScript->ModemError);
    bits = FScript->ModemBits;
    return true;
}

bool FakeSerialDevice::SendBreak(int durationMs)
{
    if (FScript->BreakError != 0)
        return Fail(FScript->BreakError);
    FScript->Breaks.append(durationMs);
    return true;
}

FakeSerialDeviceInstaller::FakeSerialDeviceInstaller(std::shared_ptr<FakeSerialScript> script)
{
    // The lambda keeps its own reference to the script, so every device made later shares it, even
    // after the test drops its pointer.
    SetSerialDeviceFactory([script]() { return std::make_unique<FakeSerialDevice>(script); });
}

FakeSerialDeviceInstaller::~FakeSerialDeviceInstaller()
{
    // Resets the factory to empty, so fakes stop being made once the installer goes out of scope.
    SetSerialDeviceFactory({});
}
