#pragma once

#include "platform/HxuRegistryHive.h"

#include <QDeadlineTimer>
#include <QList>
#include <QString>
#include <QStringList>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

// The writes of one accessor that are not committed yet, and the thread that commits them.
//
// A settings write must never hold the window while another program holds the hive. The writes
// are therefore kept here, in the order given, and committed behind the caller: all that are
// pending go in one transaction; a hive that is busy is tried again until it is free. A write
// that replaces a pending one of the same value takes its place and keeps the names the first gave. The
// accessor's reads ask here first, so they see what was written. Closing waits one busy time-out for what is
// pending; what cannot be committed then, or fails for another reason, is reported on standard error.
class THiveWriteQueue
{
public:
    enum class TPending
    {
        None, // nothing pending: the hive knows
        Set,  // a pending write gives the value
        Gone, // a pending deletion removed it
    };

    THiveWriteQueue(const QString &RootName, bool LazyWrite);
    ~THiveWriteQueue();
    THiveWriteQueue(const THiveWriteQueue &) = delete;
    THiveWriteQueue &operator=(const THiveWriteQueue &) = delete;

    void Post(const THiveWrite &Write);
    bool Flush(int TimeoutMs);
    void SetLazyWrite(bool Lazy);

    TPending Lookup(const QString &KeyFold, const QString &NameFold, THiveWrite *Found) const;
    // Whether pending writes create (Set) or delete (Gone) the key.
    TPending KeyState(const QString &KeyFold) const;
    // The names the hive gave for the key, changed as the pending writes change them.
    QStringList ValueNames(const QString &KeyFold, QStringList Names) const;
    QStringList KeyNames(const QString &KeyFold, QStringList Names) const;

private:
    void Run();
    void Commit(std::unique_lock<std::mutex> &Lock);
    void Report(const QList<THiveWrite> &Lost, const QString &Error);

    mutable std::mutex FMutex;
    std::condition_variable FWake; // new writes, or closing
    std::condition_variable FDone; // a batch was committed or dropped
    QList<THiveWrite> FWrites;
    qsizetype FInFlight = 0; // the first writes, being committed; never coalesced
    bool FClosing = false;
    QDeadlineTimer FCloseDeadline{QDeadlineTimer::Forever};
    bool FLazyWrite;
    int FLazyApplied = -1;
    std::unique_ptr<TRegistryHive> FHive;
    std::thread FThread;
};
