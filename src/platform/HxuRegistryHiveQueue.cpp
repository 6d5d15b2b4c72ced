#include "platform/HxuRegistryHiveQueue.h"

#include <QDeadlineTimer>

#include <algorithm>
#include <chrono>

namespace {

// One attempt waits this long for a busy hive; between attempts the queue looks whether it is
// closing, so that closing waits no longer than one busy time-out.
constexpr int AttemptWaitMs = 250;

bool Covers(const QString &Ancestor, const QString &KeyFold)
{
    return KeyFold == Ancestor ||
           (KeyFold.startsWith(Ancestor) && KeyFold.at(Ancestor.size()) == QLatin1Char('\\'));
}

bool SameValue(const THiveWrite &Write, const QString &KeyFold, const QString &NameFold)
{
    return (Write.Kind == THiveWrite::SetValue || Write.Kind == THiveWrite::DeleteValue) &&
           Write.KeyFold == KeyFold && Write.NameFold == NameFold;
}

qsizetype IndexOfFolded(const QStringList &Names, const QString &Name)
{
    const QString Folded = Name.toCaseFolded();
    for (qsizetype I = 0; I < Names.size(); ++I)
        if (Names[I].toCaseFolded() == Folded)
            return I;
    return -1;
}

} // namespace

THiveWriteQueue::THiveWriteQueue(const QString &RootName, bool LazyWrite)
    : FLazyWrite(LazyWrite), FHive(std::make_unique<TRegistryHive>(RootName))
{
    FThread = std::thread([this] { Run(); });
}

THiveWriteQueue::~THiveWriteQueue()
{
    {
        std::lock_guard Lock(FMutex);
        FClosing = true;
        FCloseDeadline.setRemainingTime(TRegistryHive::BusyTimeoutMs);
    }
    FWake.notify_all();
    FThread.join();
}

void THiveWriteQueue::SetLazyWrite(bool Lazy)
{
    std::lock_guard Lock(FMutex);
    FLazyWrite = Lazy;
}

// Only writes that are not being committed may be replaced; a deletion of the key in between
// keeps the earlier write, whose key it deletes.
//
// The first write of a value names it and its keys, and places it among its key's values; later
// writes in another case only change its data, as the hive does with a value it holds. So a write
// takes the place of the pending one it replaces and keeps that one's names. A write after a
// pending deletion of the value does not replace the deletion: the value it makes anew is named
// by that write.
void THiveWriteQueue::Post(const THiveWrite &Write)
{
    {
        std::lock_guard Lock(FMutex);
        bool Replaced = false;
        for (qsizetype I = FWrites.size() - 1; I >= FInFlight; --I) {
            THiveWrite &Pending = FWrites[I];
            if (Pending.Kind == THiveWrite::DeleteKey && Covers(Pending.KeyFold, Write.KeyFold))
                break;
            if (Write.Kind == THiveWrite::CreateKey && Pending.Kind != THiveWrite::DeleteKey &&
                Covers(Write.KeyFold, Pending.KeyFold))
                return; // every pending write makes its key path
            if (Write.Kind != THiveWrite::CreateKey && Write.Kind != THiveWrite::DeleteKey &&
                SameValue(Pending, Write.KeyFold, Write.NameFold)) {
                if (Write.Kind == THiveWrite::SetValue && Pending.Kind == THiveWrite::DeleteValue)
                    break;
                THiveWrite Named = Write;
                if (Write.Kind == THiveWrite::SetValue) {
                    Named.Components = Pending.Components;
                    Named.Name = Pending.Name;
                }
                Pending = std::move(Named);
                Replaced = true;
                break;
            }
        }
        if (!Replaced)
            FWrites.append(Write);
    }
    FWake.notify_one();
}

bool THiveWriteQueue::Flush(int TimeoutMs)
{
    std::unique_lock Lock(FMutex);
    return FDone.wait_for(Lock, std::chrono::milliseconds(TimeoutMs), [this] { return FWrites.isEmpty(); });
}

THiveWriteQueue::TPending THiveWriteQueue::Lookup(const QString &KeyFold, const QString &NameFold,
                                                  THiveWrite *Found) const
{
    std::lock_guard Lock(FMutex);
    for (qsizetype I = FWrites.size() - 1; I >= 0; --I) {
        const THiveWrite &Pending = FWrites[I];
        if (SameValue(Pending, KeyFold, NameFold)) {
            if (Pending.Kind == THiveWrite::DeleteValue)
                return TPending::Gone;
            *Found = Pending;
            return TPending::Set;
        }
        if (Pending.Kind == THiveWrite::DeleteKey && Covers(Pending.KeyFold, KeyFold))
            return TPending::Gone;
    }
    return TPending::None;
}

THiveWriteQueue::TPending THiveWriteQueue::KeyState(const QString &KeyFold) const
{
    std::lock_guard Lock(FMutex);
    for (qsizetype I = FWrites.size() - 1; I >= 0; --I) {
        const THiveWrite &Pending = FWrites[I];
        if (Pending.Kind == THiveWrite::DeleteKey) {
            if (Covers(Pending.KeyFold, KeyFold))
                return TPending::Gone;
        } else if (Covers(KeyFold, Pending.KeyFold)) {
            return TPending::Set;
        }
    }
    return TPending::None;
}

QStringList THiveWriteQueue::ValueNames(const QString &KeyFold, QStringList Names) const
{
    std::lock_guard Lock(FMutex);
    for (const THiveWrite &Pending : FWrites) {
        if (Pending.Kind == THiveWrite::DeleteKey && Covers(Pending.KeyFold, KeyFold))
            Names.clear();
        if (Pending.KeyFold != KeyFold)
            continue;
        const qsizetype Index = IndexOfFolded(Names, Pending.Name);
        if (Pending.Kind == THiveWrite::SetValue && Index < 0)
            Names << Pending.Name;
        else if (Pending.Kind == THiveWrite::DeleteValue && Index >= 0)
            Names.removeAt(Index);
    }
    return Names;
}

QStringList THiveWriteQueue::KeyNames(const QString &KeyFold, QStringList Names) const
{
    const qsizetype Depth = KeyFold.count(QLatin1Char('\\'));
    std::lock_guard Lock(FMutex);
    for (const THiveWrite &Pending : FWrites) {
        if (Pending.KeyFold == KeyFold || !Covers(KeyFold, Pending.KeyFold)) {
            if (Pending.Kind == THiveWrite::DeleteKey && Covers(Pending.KeyFold, KeyFold))
                Names.clear();
            continue;
        }
        const QString Child = Pending.Components.value(Depth);
        const qsizetype Index = IndexOfFolded(Names, Child);
        if (Pending.Kind != THiveWrite::DeleteKey && Index < 0)
            Names << Child;
        else if (Pending.Kind == THiveWrite::DeleteKey && Pending.Components.size() == Depth + 1 &&
                 Index >= 0)
            Names.removeAt(Index);
    }
    // In the order the hive lists subkeys, so that a committed write changes nothing seen.
    std::sort(Names.begin(), Names.end(),
              [](const QString &A, const QString &B) { return A.toCaseFolded() < B.toCaseFolded(); });
    return Names;
}

void THiveWriteQueue::Run()
{
    std::unique_lock Lock(FMutex);
    for (;;) {
        FWake.wait(Lock, [this] { return !FWrites.isEmpty() || FClosing; });
        if (FWrites.isEmpty())
            return;
        Commit(Lock);
    }
}

// Everything pending goes in one transaction; the writes stay visible to reads until it is
// committed, so a read never falls between the queue and the hive.
void THiveWriteQueue::Commit(std::unique_lock<std::mutex> &Lock)
{
    FInFlight = FWrites.size();
    const QList<THiveWrite> Batch = FWrites.mid(0, FInFlight);
    const bool Lazy = FLazyWrite;
    Lock.unlock();
    if (int(Lazy) != FLazyApplied) {
        FHive->SetLazyWrite(Lazy);
        FLazyApplied = int(Lazy);
    }
    QString Error;
    const THiveResult Result = FHive->Apply(Batch, AttemptWaitMs, &Error);
    Lock.lock();
    if (Result == THiveResult::Busy && !(FClosing && FCloseDeadline.hasExpired())) {
        FInFlight = 0;
        // Apply may give up at once (a snapshot gone stale); do not spin meanwhile.
        FWake.wait_for(Lock, std::chrono::milliseconds(20));
        return;
    }
    if (Result != THiveResult::Done)
        Report(Batch, Error);
    FWrites.remove(0, FInFlight);
    FInFlight = 0;
    FDone.notify_all();
}

void THiveWriteQueue::Report(const QList<THiveWrite> &Lost, const QString &Error)
{
    QStringList Names;
    for (const THiveWrite &Write : Lost)
        if (Write.Kind == THiveWrite::SetValue && Names.size() < 3) {
            const QString Name = Write.Components.join(QLatin1Char('\\')) + QLatin1Char('\\') + Write.Name;
            if (!Names.contains(Name))
                Names << Name;
        }
    qCWarning(lcHive, "%d settings changes could not be written to the settings hive %s (%s%s): %s",
              int(Lost.size()), qPrintable(TRegistryHive::HiveFileName()),
              qPrintable(Names.join(QStringLiteral(", "))), Lost.size() > Names.size() ? ", ..." : "",
              qPrintable(Error));
}
