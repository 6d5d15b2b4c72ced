/*
 * Converts data to telnet wire form and back. Escape doubles every 0xFF, and DataBytesCarried maps
 * a partial write of escaped bytes back to a count of source bytes. Negotiation and ComPortRequest
 * frame outgoing commands. TTelnetDecoder::Feed runs a byte-at-a-time state machine whose state
 * survives between calls, so a command split across two reads resumes where it stopped, with data
 * going to the caller's buffer and commands to the event list in arrival order.
 */
#include "channels/HxuTelnet.h"

#include <initializer_list>

namespace HxuTelnet {

namespace {

QByteArray Bytes(std::initializer_list<quint8> Values)
{
    QByteArray Result;
    for (const quint8 Value : Values)
        Result.append(char(Value));
    return Result;
}

} // namespace

QByteArray Escape(const char *Data, qsizetype Length)
{
    QByteArray Wire;
    // The reserve assumes one doubled byte in sixteen; more 0xFF bytes only make the array grow.
    Wire.reserve(Length + Length / 16);
    for (qsizetype i = 0; i < Length; ++i) {
        Wire.append(Data[i]);
        if (quint8(Data[i]) == IAC)
            Wire.append(char(IAC));
    }
    return Wire;
}

qint32 DataBytesCarried(const char *Data, qint32 Length, qint64 WireSent, bool &SecondHalfHeld)
{
    SecondHalfHeld = false;
    qint32 Carried = 0;
    // Trace with Data {0x41, 0xFF} and WireSent 2: the first byte steps Wire to 1, and the second
    // needs 2 more, which passes WireSent, so SecondHalfHeld is set and Carried ends at 2.
    for (qint64 Wire = 0; Carried < Length && Wire < WireSent; ++Carried) {
        const int Step = quint8(Data[Carried]) == IAC ? 2 : 1;
        if (Wire + Step > WireSent)
            SecondHalfHeld = true;
        Wire += Step;
    }
    return Carried;
}

QByteArray Negotiation(quint8 Command, quint8 Option)
{
    return Bytes({IAC, Command, Option});
}

QByteArray ComPortRequest(quint8 Command, const QByteArray &Payload)
{
    QByteArray Request = Bytes({IAC, SB, optComPort, Command});
    // The payload is escaped so that a 0xFF inside it cannot be read as the IAC of the closing IAC
    // SE.
    Request.append(Escape(Payload));
    Request.append(char(IAC));
    Request.append(char(SE));
    return Request;
}

void TTelnetDecoder::Feed(const char *Input, qsizetype Length, QByteArray &Data,
                          std::vector<TTelnetEvent> &Events)
{
    for (qsizetype i = 0; i < Length; ++i) {
        const quint8 Byte = quint8(Input[i]);
        switch (FState) {
        case stData:
            if (Byte == IAC)
                FState = stIac;
            else
                Data.append(char(Byte));
            break;
        case stIac:
            // IAC IAC is one data byte 0xFF, so it goes to Data and not to Events.
            if (Byte == IAC) {
                Data.append(char(IAC));
                FState = stData;
            } else if (Byte == WILL || Byte == WONT || Byte == DO || Byte == DONT) {
                FCommand = Byte;
                FState = stOption;
            } else if (Byte == SB) {
                FState = stSbOption;
            } else {
                // Any other byte after IAC is a one-byte command (NOP and the like); its code goes
                // in Command with Option 0.
                Events.push_back({TTelnetEvent::tkCommand, Byte, 0, {}});
                FState = stData;
            }
            break;
        case stOption:
            Events.push_back({TTelnetEvent::tkNegotiation, FCommand, Byte, {}});
            FState = stData;
            break;
        case stSbOption:
            FSbOption = Byte;
            // Each subnegotiation starts with an empty payload, so nothing from an earlier
            // unterminated one carries over.
            FPayload.clear();
            FState = stSbData;
            break;
        case stSbData:
            if (Byte == IAC)
                FState = stSbIac;
            else if (FPayload.size() < MaxPayload)
                FPayload.append(char(Byte));
            break;
        case stSbIac:
            if (Byte == SE) {
                // Subnegotiation events always carry SB as Command; the option and the unescaped
                // payload identify them.
                Events.push_back({TTelnetEvent::tkSubnegotiation, SB, FSbOption, FPayload});
                FPayload.clear();
                FState = stData;
            } else {
                // IAC IAC is a 0xFF of the payload; anything else after IAC inside a
                // subnegotiation is a broken sender: keep the byte, as most decoders do.
                if (FPayload.size() < MaxPayload)
                    FPayload.append(char(Byte));
                FState = stSbData;
            }
            break;
        }
    }
}

} // namespace HxuTelnet
