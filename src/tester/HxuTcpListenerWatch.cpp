#include "tester/HxuTcpListenerWatch.h"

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
    connect(FNotifier, &QSocketNotifier::activated, this, &TTcpListenerWatch::ClientWaiting);
}

TTcpListenerWatch::~TTcpListenerWatch()
{
    CloseQuietly();
}

qint32 TTcpListenerWatch::Port() const
{
    return FListener ? FListener->Port() : 0;
}

std::unique_ptr<TChannel> TTcpListenerWatch::AcceptClient(TLogger *ClientLogger)
{
    auto Client = std::make_unique<TTcpSocket>(ClientLogger);
    try {
        Client->Accept(FListener.get());
    } catch (...) {
        CloseQuietly();
        throw;
    }
    CloseQuietly();
    return Client;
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
