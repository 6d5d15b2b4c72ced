// The frame's socket channels are made here, apart from the serial port: the socket unit's
// pending-action names and the serial unit's parity names share the prefix "pa", so no file may
// include both headers.
#include "tester/HxuFraSertavo.h"

#include "channels/HxuSockets.h"
#include "channels/HxuUdp.h"

TChannel *NewSocketChannel(TChannelType ChannelType, TLogger *Logger)
{
    if (ChannelType == ctTcp)
        return new TTcpSocket(Logger);
    return new TUdpClient(Logger);
}

qintptr SocketChannelDescriptor(TChannel *Channel)
{
    const auto *Socket = dynamic_cast<TWinSocket *>(Channel);
    return Socket && Socket->IsSocketValid() ? qintptr(Socket->Socket()) : -1;
}
