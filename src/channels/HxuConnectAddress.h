#pragma once

#include <QString>
#include <QStringList>

#include <memory>

class TChannel;
class TLogger;

// One connection written as KIND:ADDRESS, the form the exchange files, the bridge and the command
// line share:
//   serial:DEVICE[,BAUD[,BITS[,PARITY[,STOP[,FLOW]]]]]   flow: none, xon (XON/XOFF), rts (RTS/CTS)
//   tcp:HOST:PORT   tcp-server:PORT   udp:HOST:PORT   rfc2217:HOST:PORT[,BAUD[,BITS[,PARITY[,STOP]]]]
//   pty:PATH (the bridge's monitor side only)
// HOST may be a name, an IPv4 address or an IPv6 address in brackets ("tcp:[::1]:7"); "HOST,PORT"
// is accepted as well. Fields not given take the serial defaults 9600 8N1, no flow control.
struct TConnectAddress
{
    enum TKind
    {
        ckSerial,
        ckTcp,
        ckTcpServer,
        ckUdp,
        ckRfc2217,
        ckPty
    };
    TKind Kind = ckSerial;
    // Serial line (also the line an RFC 2217 server is asked to use).
    QString Device;
    int BaudRate = 9600;
    int DataBits = 8;
    // Upper case N O E M S; "1", "1.5" or "2".
    QString Parity = QStringLiteral("N");
    QString StopBits = QStringLiteral("1");
    // "none", "xon" or "rts".
    QString Flow = QStringLiteral("none");
    // A line field was written: an RFC 2217 server is asked to use the line, otherwise its own
    // settings stay as they are.
    bool LineGiven = false;
    // Peers, and the port a TCP server listens on.
    QString Host;
    int Port = 0;
    // Where the bridge links its pseudo-terminal.
    QString Path;

    // The address written back in its canonical form ("serial:/dev/ttyUSB0,115200,8,N,1,none").
    QString Text() const;
    // The connect string the channel's Connect takes ("dev,9600,8,N,1[,XON/XOFF]", "host,port",
    // "host:port[,9600,8,N,1]").
    QString ChannelConnectString() const;
    // A short name for logs and summaries: the device, "host:port", ":port" or the path.
    QString Name() const;
};

// A whole decimal number of at most nine digits within [Low, High]; signs, blanks and hex are
// refused. Value is set only when the digits are read, also when they fall outside the range.
bool ReadDecimal(const QString &Text, int Low, int High, int &Value);

// The serial line fields baud, bits, parity, stop and, WithFlow, flow, read strictly from
// Fields[First] on into Spec. An empty field keeps what Spec holds, as in "ttyUSB0,,7"; LineGiven
// tells whether any field follows First. An empty result means they were accepted; otherwise it is
// a message fit for the user.
QString ReadLineFields(const QStringList &Fields, qsizetype First, bool WithFlow, TConnectAddress &Spec);

// Reads Text strictly. An empty result means it was accepted; otherwise the result is a message
// fit for the user and Spec is undefined. AllowPty admits the pty: kind.
QString ParseConnectAddress(const QString &Text, TConnectAddress &Spec, bool AllowPty = false);

// A connected channel for a serial, TCP, UDP or RFC 2217 address, owning Logger (which may be null).
// Raises the channel's EChannelError when the connection fails. Other kinds are refused with
// EChannelError: a TCP server waits for its client and a pty is made by the bridge.
std::unique_ptr<TChannel> OpenConnectAddress(const TConnectAddress &Spec, TLogger *Logger);
