#include "channels/HxuTcpListenerWatch.h"

#include "channels/HxuHostAddr.h"
#include "channels/HxuSockets.h"
#include "logging/HxuLogger.h"

#include <QSocketNotifier>

TTcpListenerWatch::TTcpListenerWatch(TLogger *Logger, qint32 Port, QObject *Parent)
    : QObject(Parent), FListener(std::make_unique<TTcpSocket>(Logger))
{
    FListener->SetPort(Port);
    FListener->Listen();
    // A listening socket turns readable when a connection request waits in its queue.
    FNotifier = new QSocketNotifier(qintptr(FListener->Socket()), QSocketNotifier::Read, this);
    connect(FNotifier, &QSocketNotifier::activated, this, &TTcpListenerWatch::RequestPending);
}

TTcpListenerWatch::~TTcpListenerWatch()
{
    CloseQuietly();
}

qint32 TTcpListenerWatch::Port() const
{
    return FListener ? FListener->Port() : 0;
}

// The notifier is level-triggered: a request left in the queue reports itself again, so a client
// that waits while another is served is refused at once rather than left hanging.
void TTcpListenerWatch::RequestPending()
{
    if (FServing)
        RefuseClient();
    else
        emit ClientWaiting();
}

std::unique_ptr<TChannel> TTcpListenerWatch::AcceptClient(TLogger *ClientLogger)
{
    auto Client = std::make_unique<TTcpSocket>(ClientLogger);
    if (!FListener)
        return nullptr;
    Client->Accept(FListener.get());
    if (!Client->Connected())
        return nullptr;
    FServing = true;
    return Client;
}

void TTcpListenerWatch::ClientGone()
{
    if (FServing && FListener)
        FListener->Log(QStringLiteral("Listening on port ") + QString::number(FListener->Port()), ltInfo);
    FServing = false;
}

// Taken and closed at once, so that the client learns it is not served instead of waiting in the
// queue; the channel that takes it has no logger, the listener's log names it in one line.
void TTcpListenerWatch::RefuseClient()
{
    TTcpSocket Refused(nullptr);
    try {
        Refused.Accept(FListener.get());
    } catch (const std::exception &) {
        // A request withdrawn before it was taken (the client reset it) leaves nobody to refuse.
        return;
    }
    if (!Refused.Connected())
        return;
    const QString Peer = AddrWithPort(Refused.PeerAddr(), Refused.Port());
    FListener->Log(QStringLiteral("Refused connection from ") + Peer +
                       QStringLiteral(": a client is being served"),
                   ltWarning);
    emit ClientRefused(Peer);
}

void TTcpListenerWatch::Close()
{
    if (!FListener)
        return;
    FListener->Log(QStringLiteral("Closing listener on port ") + QString::number(FListener->Port()),
                   ltAction);
    CloseQuietly();
}

// The notifier goes before its socket, so that it never watches a closed descriptor. The
// listener's own closing lines would name an empty peer; the frame's log says enough.
void TTcpListenerWatch::CloseQuietly()
{
    delete FNotifier;
    FNotifier = nullptr;
    if (FListener)
        FListener->SetLogger(nullptr);
    FListener.reset();
}
