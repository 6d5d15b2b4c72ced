/*
 * Records what one connection sent and received, in order, through a subscription whose
 * notifications call Take. SetConnection drains and ends the previous subscription, then starts a
 * fresh session. Recording stops for good at FBound bytes, or when the mailbox stops or drops
 * data; the connection's end also ends the subscription.
 */
#include "parts/HxuSessionRecorder.h"

#include "engine/HxuConnection.h"

TSessionRecorder::TSessionRecorder(QObject *Parent) : QObject(Parent) {}

TSessionRecorder::~TSessionRecorder()
{
    if (FSubscription)
        FSubscription->Cancel();
}

void TSessionRecorder::SetConnection(TConnection *Connection, const QString &Address)
{
    if (FSubscription) {
        // What the ended connection put in before its end still belongs to its session.
        Take();
        if (FSubscription)
            FSubscription->Cancel();
        FSubscription.reset();
    }
    if (!Connection)
        return;
    FBlocks.clear();
    FBytes = 0;
    FStopped = false;
    FAddress = Address;
    TSubscriptionOptions Options;
    Options.Received = true;
    Options.Sent = true;
    Options.Bound = FBound;
    Options.AtBound = TAtBound::Stop;
    FSubscription = Connection->Subscribe(
        this, [this] { Take(); }, Options);
    emit Changed();
}

void TSessionRecorder::Take()
{
    if (!FSubscription)
        return;
    TConnectionBatch Batch = FSubscription->Take();
    bool Added = false;
    for (TConnectionBatch::TData &Data : Batch.Data) {
        if (FStopped)
            break;
        // The block that would pass the bound is not kept, even in part: with FBytes 10 and FBound
        // 12, a 3-byte block stops the recording.
        if (FBytes + Data.Bytes.size() > FBound) {
            FStopped = true;
            break;
        }
        FBytes += Data.Bytes.size();
        FBlocks.push_back({Data.Sent, std::move(Data.Bytes)});
        Added = true;
    }
    if (Batch.Stopped || Batch.Dropped > 0)
        FStopped = true;
    if (FStopped || Batch.Ended) {
        FSubscription->Cancel();
        FSubscription.reset();
    }
    if (Added || FStopped)
        emit Changed();
}

QString TSessionRecorder::ExchangeText() const
{
    return RecordExchange(FBlocks, FAddress);
}
