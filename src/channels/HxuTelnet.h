#pragma once

#include <QByteArray>
#include <QtGlobal>

#include <vector>

// The telnet layer under the RFC 2217 channel: the protocol's codes, the escaping of data bytes
// and a decoder that splits what the server sends into data bytes and telnet commands. The decoder
// keeps its state between calls, so that a command (or an escaped 0xFF) split across two reads is
// taken whole.
namespace HxuTelnet {

enum TCode : quint8
{
    SE = 240,
    NOP = 241,
    SB = 250,
    WILL = 251,
    WONT = 252,
    DO = 253,
    DONT = 254,
    IAC = 255
};

enum TOption : quint8
{
    optBinary = 0,
    optEcho = 1,
    optSuppressGoAhead = 3,
    optComPort = 44
};

// COM-PORT-OPTION commands as the client sends them; the server answers with the same code + 100.
enum TComPortCommand : quint8
{
    cpSignature = 0,
    cpSetBaudRate = 1,
    cpSetDataSize = 2,
    cpSetParity = 3,
    cpSetStopSize = 4,
    cpSetControl = 5,
    cpNotifyLineState = 6,
    cpNotifyModemState = 7,
    cpFlowControlSuspend = 8,
    cpFlowControlResume = 9,
    cpSetLineStateMask = 10,
    cpSetModemStateMask = 11,
    cpPurgeData = 12
};
constexpr quint8 ServerReplyOffset = 100;

// One thing the server said besides data.
struct TTelnetEvent
{
    enum TKind
    {
        // WILL, WONT, DO or DONT with Option.
        tkNegotiation,
        // SB Option Payload IAC SE, the payload unescaped.
        tkSubnegotiation,
        // Any other two-byte command (NOP, GA, ...).
        tkCommand
    };
    TKind Kind = tkCommand;
    quint8 Command = 0;
    quint8 Option = 0;
    QByteArray Payload;

    friend bool operator==(const TTelnetEvent &, const TTelnetEvent &) = default;
};

// Data bytes as they go on the wire: every 0xFF doubled.
QByteArray Escape(const char *Data, qsizetype Length);
inline QByteArray Escape(const QByteArray &Data)
{
    return Escape(Data.constData(), Data.size());
}
// How many of Length data bytes an escaped write of WireSent bytes carried. A 0xFF whose first
// wire byte went and whose second did not counts as carried; SecondHalfHeld then says that its
// second byte (IAC) must still be written before anything else.
qint32 DataBytesCarried(const char *Data, qint32 Length, qint64 WireSent, bool &SecondHalfHeld);
// IAC <Command> <Option>.
QByteArray Negotiation(quint8 Command, quint8 Option);
// IAC SB COM-PORT-OPTION <Command> <escaped Payload> IAC SE.
QByteArray ComPortRequest(quint8 Command, const QByteArray &Payload);

class TTelnetDecoder
{
public:
    // The longest subnegotiation payload kept; the rest of a longer one is dropped (a signature
    // text is the only long one a server sends).
    static constexpr qsizetype MaxPayload = 256;

    // Appends the data bytes of Input to Data and the commands to Events, in the order they came.
    void Feed(const char *Input, qsizetype Length, QByteArray &Data, std::vector<TTelnetEvent> &Events);
    void Feed(const QByteArray &Input, QByteArray &Data, std::vector<TTelnetEvent> &Events)
    {
        Feed(Input.constData(), Input.size(), Data, Events);
    }
    // True between the bytes of one command or escape (what came so far is held back).
    bool InCommand() const { return FState != stData; }

private:
    enum TState
    {
        stData,
        stIac,
        stOption,
        stSbOption,
        stSbData,
        stSbIac
    };
    TState FState = stData;
    quint8 FCommand = 0;
    quint8 FSbOption = 0;
    QByteArray FPayload;
};

} // namespace HxuTelnet
