#pragma once

#include "support/HxuLinkList.h"

#include <QByteArray>
#include <QLatin1StringView>
#include <QString>
#include <QStringView>

#include <functional>
#include <initializer_list>

// The ordinal is the bit number in TLogTypes and the index into LogTypeMarks.
enum TLogType : quint8
{
    ltInfo,
    ltSend,
    ltReceive,
    ltError,
    ltAction,
    ltStatus,
    ltProgress,
    ltWarning,
};

// The ordinal indexes LogDataFormatNames, the codes stored in the settings.
enum TLogDataFormat : quint8
{
    lfNone,
    lfText,
    lfHexdump4,
    lfHexDump8,
    lfHexDump16,
    lfBinDump1,
};

enum TLogDateOption : quint8
{
    ldDate,
    ldTime,
    ldTimeMillisec,
    ldDuration,
};

// A set of up to eight enumeration values held in one byte, bit n for the value with ordinal n.
// Values beyond 7 are never members.
template <typename E> class TByteSet
{
public:
    constexpr TByteSet() = default;
    constexpr TByteSet(std::initializer_list<E> Items)
    {
        for (E e : Items)
            FBits |= Bit(e);
    }
    static constexpr TByteSet FromByte(quint8 Bits)
    {
        TByteSet s;
        s.FBits = Bits;
        return s;
    }
    constexpr quint8 ToByte() const { return FBits; }
    constexpr bool IsEmpty() const { return FBits == 0; }
    constexpr bool Contains(E Item) const { return (FBits & Bit(Item)) != 0; }
    constexpr TByteSet &Include(E Item)
    {
        FBits |= Bit(Item);
        return *this;
    }
    constexpr TByteSet &Exclude(E Item)
    {
        FBits &= quint8(~Bit(Item));
        return *this;
    }
    friend constexpr bool operator==(TByteSet, TByteSet) = default;

private:
    static constexpr quint8 Bit(E Item) { return quint8(Item) < 8 ? quint8(1u << quint8(Item)) : quint8(0); }
    quint8 FBits = 0;
};

using TLogTypes = TByteSet<TLogType>;
using TLogDateOptions = TByteSet<TLogDateOption>;

inline constexpr QLatin1StringView LogTypeMarks[8] = {
    QLatin1StringView("."), QLatin1StringView("S"), QLatin1StringView("R"), QLatin1StringView("E"),
    QLatin1StringView("A"), QLatin1StringView("$"), QLatin1StringView("P"), QLatin1StringView("W"),
};

inline constexpr QLatin1StringView LogDataFormatNames[6] = {
    QLatin1StringView(""),    QLatin1StringView("TXT"), QLatin1StringView("HX4"),
    QLatin1StringView("HX8"), QLatin1StringView("H16"), QLatin1StringView("B01"),
};

// Reads a stored format code: blank gives lfNone, an unknown code lfText.
TLogDataFormat StrToLogDataFormat(const QString &Code);

// The logger's clock: local wall time in milliseconds counted from 1970-01-01 00:00 local time, so
// that day and time of day follow by plain division. Tests inject their own.
using TLogClock = std::function<qint64()>;

// Abstract traffic log. Renders text events and data blocks into finished lines, each with the
// chosen date/time prefix, and hands them to WriteLine. Never raises: bad input is dropped.
class TLogger : public TListNode
{
public:
    TLogger();

    TLogTypes LogTypes() const { return FLogTypes; }
    void SetLogTypes(TLogTypes Value) { FLogTypes = Value; }
    bool Enabled() const { return FEnabled; }
    void SetEnabled(bool Value) { FEnabled = Value; }
    TLogDataFormat LogDataFormat() const { return FLogDataFormat; }
    void SetLogDataFormat(TLogDataFormat Value) { FLogDataFormat = Value; }
    TLogDateOptions LogDateOptions() const { return FLogDateOptions; }
    void SetLogDateOptions(TLogDateOptions Value) { FLogDateOptions = Value; }

    // An empty clock restores the system's local clock.
    void SetClock(TLogClock Clock);
    const TLogClock &Clock() const { return FClock; }
    // A reading of the logger's clock, as the line prefixes take it.
    qint64 Now() { return FClock(); }
    // The time separator of the regional settings, taken once at creation.
    QChar TimeSeparator() const { return FTimeSeparator; }
    void SetTimeSeparator(QChar Value);
    // Clock reading when the previous line was finished; 0 before the first line.
    qint64 LastLog() const { return FLastLog; }

    void Log(const QString &Text, TLogType LogType);
    // For holders whose logger may be absent: does nothing when Logger is null.
    static void Log(TLogger *Logger, const QString &Text, TLogType LogType);
    // Data points to DataLength bytes owned by the caller, read only during the call. A null Data,
    // a length of 0 or less, or one beyond the int range of the channels' buffers logs nothing.
    virtual void LogData(const void *Data, qsizetype DataLength, TLogType LogType);
    void LogBytes(const QByteArray &Data, TLogType LogType)
    {
        LogData(Data.constData(), Data.size(), LogType);
    }
    virtual void ClearLog();
    virtual void Separator();

protected:
    // Receives each finished, prefixed line. The reference is only valid during the call: the
    // logger reuses the buffer for the next line.
    virtual void WriteLine(const QString &Line, TLogType LogType) = 0;
    // Prefixes Text and updates LastLog; the result lives until the next call.
    const QString &FormatLogLine(QStringView Text);

private:
    bool Passes(TLogType LogType) const;
    void Emit(const char16_t *Line, qsizetype Length, TLogType LogType);
    void RenderText(const uchar *Data, qsizetype Length, TLogType LogType);
    void RenderHex(const uchar *Data, qsizetype Length, int BytesPerLine, TLogType LogType);
    void RenderBin(const uchar *Data, qsizetype Length, TLogType LogType);
    void UpdateDateTimePrefix(qint64 T);
    int WriteDuration(char16_t *Out, qint64 T) const;

    TLogTypes FLogTypes = TLogTypes::FromByte(0xFF);
    bool FEnabled = true;
    TLogDataFormat FLogDataFormat = lfText;
    TLogDateOptions FLogDateOptions;
    qint64 FLastLog = 0;

    TLogClock FClock;
    QChar FTimeSeparator;
    QString FLine;
    // The date/time part changes at most once a millisecond; it is rebuilt only then.
    char16_t FPrefix[32] = {};
    int FPrefixLength = -1;
    qint64 FPrefixTime = 0;
    quint8 FPrefixOptions = 0;
};
