/*
 * Forwards every call of TConnection to a TConnectionCore, which is created with this object as
 * owner and started before the constructor returns. The destructor and CloseAndWait both call
 * Stop, which closes and joins the I/O thread. That means the core can no longer post to an owner
 * that is being destroyed.
 */
#include "engine/HxuConnection.h"

#include "channels/HxuChannel.h"
#include "engine/HxuConnectionCore.h"

TConnection::TConnection(std::unique_ptr<TChannel> Channel, TConnectionOptions Options, QObject *Parent)
    : QObject(Parent), FCore(std::make_shared<TConnectionCore>(this, std::move(Channel), Options))
{
    FCore->Start();
}

TConnection::~TConnection()
{
    // Events still queued for this object when it is destroyed are dropped with it.
    FCore->Stop();
}

std::shared_ptr<TSubscription> TConnection::Subscribe(QObject *Context, std::function<void()> Ready,
                                                      TSubscriptionOptions Options)
{
    return FCore->Subscribe(Context, std::move(Ready), Options);
}

quint64 TConnection::Send(const QByteArray &Data, TSendReport Report)
{
    return FCore->Send(Data, Report);
}

void TConnection::Cancel(quint64 Id)
{
    FCore->Cancel(Id);
}

qint64 TConnection::QueuedBytes() const
{
    return FCore->QueuedBytes();
}

void TConnection::Post(std::function<void(TChannel &)> Command)
{
    FCore->Post(std::move(Command));
}

void TConnection::RequestLines()
{
    FCore->RequestLines();
}

void TConnection::Close()
{
    FCore->Close();
}

bool TConnection::IsEnded() const
{
    return FCore->IsEnded();
}

void TConnection::CloseAndWait()
{
    // The same Stop as the destructor; a later destructor call finds the thread already joined and
    // skips the join.
    FCore->Stop();
}

bool TConnection::DeviceVanished() const
{
    return FCore->DeviceVanished();
}
