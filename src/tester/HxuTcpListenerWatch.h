#pragma once

#include <QObject>
#include <QtGlobal>

#include <memory>

class QSocketNotifier;
class TChannel;
class TLogger;
class TTcpSocket;

// A TCP listener that waits for its client without blocking the window: the event loop says
// when a connection request is pending, and only then is it accepted, so Accept never blocks.
class TTcpListenerWatch : public QObject
{
    Q_OBJECT
public:
    // Listens on Port on all local addresses (0: the system chooses). Raises ESocketsError as
    // TTcpSocket::Listen does, after Logger has logged it; Logger is owned from here on.
    TTcpListenerWatch(TLogger *Logger, qint32 Port, QObject *Parent = nullptr);
    ~TTcpListenerWatch() override;

    // The port listened on, also when the system chose it.
    qint32 Port() const;
    // The waiting client as a connected channel owning ClientLogger. The listener closes at once,
    // so that further clients are refused while this one is served.
    std::unique_ptr<TChannel> AcceptClient(TLogger *ClientLogger);
    // Stops listening on the user's word, and says so in the log.
    void Close();

signals:
    void ClientWaiting();

private:
    void CloseQuietly();

    std::unique_ptr<TTcpSocket> FListener;
    QSocketNotifier *FNotifier = nullptr;
};
