#pragma once

#include <QObject>
#include <QtGlobal>

#include <memory>

class QSocketNotifier;
class TChannel;
class TLogger;
class TTcpSocket;

// A TCP server's listener that waits for clients without blocking its thread: the event loop says
// when a connection request is pending, and only then is it accepted, so Accept never blocks.
// It serves one client at a time and listens until it is closed: while a client is being served,
// a new one is accepted and closed at once, with a log line naming it; once the client has gone,
// the next one is taken. Qt Core only, so that a program without a window can serve as well.
class TTcpListenerWatch : public QObject
{
    Q_OBJECT
public:
    // Listens on Port on all local addresses of both families (0: the system chooses). Raises
    // ESocketsError as TTcpSocket::Listen does, after Logger has logged it; Logger is owned from
    // here on.
    TTcpListenerWatch(TLogger *Logger, qint32 Port, QObject *Parent = nullptr);
    ~TTcpListenerWatch() override;

    // The port listened on, also when the system chose it.
    qint32 Port() const;
    // The waiting client as a connected channel owning ClientLogger. From here on the listener
    // counts a client as served, until ClientGone.
    std::unique_ptr<TChannel> AcceptClient(TLogger *ClientLogger);
    // The served client's connection has ended: the next client will be taken.
    void ClientGone();
    bool Serving() const { return FServing; }
    // Stops listening on the user's word, and says so in the log.
    void Close();

signals:
    // A client waits and none is being served: AcceptClient takes it.
    void ClientWaiting();
    // A client arrived while another was served and was turned away; Peer is "address:port".
    void ClientRefused(const QString &Peer);

private:
    void RequestPending();
    void RefuseClient();
    void CloseQuietly();

    std::unique_ptr<TTcpSocket> FListener;
    QSocketNotifier *FNotifier = nullptr;
    bool FServing = false;
};
