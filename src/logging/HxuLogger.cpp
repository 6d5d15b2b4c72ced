#include "logging/HxuLogger.h"

#include "support/HxuByteText.h"
#include "support/HxuStrings.h"

#include <QDate>
#include <QDateTime>

#include <algorithm>
#include <climits>
#include <cstring>

namespace {

constexpr qint64 MSecsPerDay = 86400000;
constexpr qint64 JulianDayOf1970 = 2440588;
constexpr char16_t HexDigits[] = u"0123456789ABCDEF";

// Per-byte lookups for the renderings, which see every byte that passes the channel.
struct TByteTables
{
    char16_t HexPair[256][2];   // the two upper-case hex digits
    char16_t DumpChar[256];     // the character column of the hex dumps
    char16_t TextChars[256][2]; // plain text: the character, or "^" and the escape letter
    quint8 TextLength[256];

    constexpr TByteTables() : HexPair{}, DumpChar{}, TextChars{}, TextLength{}
    {
        for (int b = 0; b < 256; ++b) {
            HexPair[b][0] = HexDigits[b >> 4];
            HexPair[b][1] = HexDigits[b & 15];
            DumpChar[b] = b == 10 ? u'\u2193' : b == 13 ? u'\u2190' : b < 32 ? u'.' : char16_t(b);
            TextChars[b][0] = b < 32 ? u'^' : char16_t(b);
            TextChars[b][1] = b < 32 ? char16_t(b + 64) : u'\0';
            TextLength[b] = b < 32 ? 2 : 1;
        }
    }
};
constexpr TByteTables Tables;

// Reading the zone's offset is costly, the wall clock is not. Offsets change only on whole minutes
// (daylight saving, zone rules), so the offset is looked up again once a minute.
class TLocalClock
{
public:
    qint64 operator()()
    {
        const qint64 utc = QDateTime::currentMSecsSinceEpoch();
        const qint64 minute = utc / 60000;
        if (minute != FMinute) {
            FMinute = minute;
            FOffset = qint64(QDateTime::fromMSecsSinceEpoch(utc).offsetFromUtc()) * 1000;
        }
        return utc + FOffset;
    }

private:
    qint64 FMinute = LLONG_MIN;
    qint64 FOffset = 0;
};

// Day number and time of day of a clock reading; readings before 1970 count backwards.
qint64 DayOf(qint64 t)
{
    return t / MSecsPerDay - (t % MSecsPerDay < 0 ? 1 : 0);
}

qint64 MSecOfDay(qint64 t)
{
    const qint64 r = t % MSecsPerDay;
    return r < 0 ? r + MSecsPerDay : r;
}

char16_t *Put2(char16_t *out, int v)
{
    out[0] = char16_t(u'0' + v / 10);
    out[1] = char16_t(u'0' + v % 10);
    return out + 2;
}

char16_t *Put3(char16_t *out, int v)
{
    out[0] = char16_t(u'0' + v / 100);
    return Put2(out + 1, v % 100);
}

// "HH:NN:SS" and, when asked, ".ZZZ" of a millisecond count within one day.
char16_t *PutTime(char16_t *out, qint64 msOfDay, char16_t sep, bool withMillisec)
{
    const int ms = int(msOfDay % 1000);
    const int s = int(msOfDay / 1000);
    out = Put2(out, s / 3600);
    *out++ = sep;
    out = Put2(out, s / 60 % 60);
    *out++ = sep;
    out = Put2(out, s % 60);
    if (withMillisec) {
        *out++ = u'.';
        out = Put3(out, ms);
    }
    return out;
}

char16_t *PutYear(char16_t *out, int year)
{
    if (year < 0) {
        *out++ = u'-';
        year = -year;
    }
    char16_t digits[12];
    int n = 0;
    do {
        digits[n++] = char16_t(u'0' + year % 10);
        year /= 10;
    } while (year > 0 || n < 4);
    while (n > 0)
        *out++ = digits[--n];
    return out;
}

bool StartsWith(const char16_t *s, const char16_t *prefix, int n)
{
    return std::memcmp(s, prefix, size_t(n) * sizeof(char16_t)) == 0;
}

} // namespace

TLogDataFormat StrToLogDataFormat(const QString &Code)
{
    // Trimming drops blanks and control characters alike, as the settings reader always did.
    qsizetype from = 0, to = Code.size();
    while (from < to && Code.at(from).unicode() <= 32)
        ++from;
    while (to > from && Code.at(to - 1).unicode() <= 32)
        --to;
    const QStringView code = QStringView(Code).mid(from, to - from);
    for (int i = 0; i < 6; ++i)
        if (code.compare(LogDataFormatNames[i], Qt::CaseInsensitive) == 0)
            return TLogDataFormat(i);
    return lfText;
}

TLogger::TLogger() : FClock(TLocalClock()), FTimeSeparator(StartupFormatSettings().TimeSeparator)
{
    FLine.reserve(256);
}

void TLogger::SetClock(TLogClock Clock)
{
    FClock = Clock ? std::move(Clock) : TLogClock(TLocalClock());
    FPrefixLength = -1;
}

void TLogger::SetTimeSeparator(QChar Value)
{
    FTimeSeparator = Value;
    FPrefixLength = -1;
}

bool TLogger::Passes(TLogType LogType) const
{
    return FEnabled && FLogTypes.Contains(LogType);
}

void TLogger::UpdateDateTimePrefix(qint64 T)
{
    const quint8 options = FLogDateOptions.ToByte() & 0x07;
    if (FPrefixLength >= 0 && T == FPrefixTime && options == FPrefixOptions)
        return;
    char16_t *out = FPrefix;
    if (FLogDateOptions.Contains(ldDate)) {
        int y, m, d;
        QDate::fromJulianDay(JulianDayOf1970 + DayOf(T)).getDate(&y, &m, &d);
        out = PutYear(out, y);
        *out++ = u'-';
        out = Put2(out, m);
        *out++ = u'-';
        out = Put2(out, d);
    }
    const bool millisec = FLogDateOptions.Contains(ldTimeMillisec);
    if (millisec || FLogDateOptions.Contains(ldTime)) {
        if (out != FPrefix)
            *out++ = u' ';
        out = PutTime(out, MSecOfDay(T), FTimeSeparator.unicode(), millisec);
    }
    FPrefixLength = int(out - FPrefix);
    FPrefixTime = T;
    FPrefixOptions = options;
}

// Exactly 12 characters: the gap to the previous line as a time of day, leading zero parts blanked.
int TLogger::WriteDuration(char16_t *Out, qint64 T) const
{
    if (FLastLog == 0 || FLastLog == T) {
        std::fill(Out, Out + 12, u' ');
        return 12;
    }
    // A clock set back shows the size of the step, not a wrapped-around day.
    const quint64 gap = T > FLastLog ? quint64(T) - quint64(FLastLog) : quint64(FLastLog) - quint64(T);
    PutTime(Out, qint64(gap % MSecsPerDay), FTimeSeparator.unicode(), true);
    // The blanking looks for a literal colon whatever the regional separator is.
    if (StartsWith(Out, u"00:", 3))
        std::fill(Out, Out + 3, u' ');
    if (StartsWith(Out, u"   00:", 6))
        std::fill(Out, Out + 6, u' ');
    if (StartsWith(Out, u"      00", 8))
        std::fill(Out, Out + 8, u' ');
    if (StartsWith(Out, u"        .000", 12))
        std::fill(Out, Out + 12, u' ');
    return 12;
}

const QString &TLogger::FormatLogLine(QStringView Text)
{
    // A subclass may log the very line it was handed, whose text lives in the buffer reused here.
    QString own;
    const auto at = reinterpret_cast<quintptr>(Text.data());
    const auto line = reinterpret_cast<quintptr>(FLine.constData());
    if (!Text.isEmpty() && at >= line && at < line + quintptr(FLine.capacity()) * sizeof(QChar)) {
        own = Text.toString();
        Text = own;
    }
    const qint64 t = FClock();
    char16_t prefix[64];
    int length = 0;
    if (FLogDateOptions.ToByte() & 0x07) {
        UpdateDateTimePrefix(t);
        std::memcpy(prefix, FPrefix, size_t(FPrefixLength) * sizeof(char16_t));
        length = FPrefixLength;
    }
    if (FLogDateOptions.Contains(ldDuration)) {
        if (length > 0)
            prefix[length++] = u' ';
        length += WriteDuration(prefix + length, t);
    }
    const bool colon = length > 0 && !Text.isEmpty();
    FLine.resize(length + (colon ? 2 : 0) + Text.size());
    QChar *out = FLine.data();
    std::memcpy(out, prefix, size_t(length) * sizeof(char16_t));
    out += length;
    if (colon) {
        *out++ = QLatin1Char(':');
        *out++ = QLatin1Char(' ');
    }
    if (!Text.isEmpty())
        std::memcpy(out, Text.data(), size_t(Text.size()) * sizeof(QChar));
    FLastLog = FClock();
    return FLine;
}

void TLogger::Log(const QString &Text, TLogType LogType)
{
    if (!Passes(LogType))
        return;
    if (LogType == ltInfo && Text.isEmpty()) {
        WriteLine(QString(), ltInfo);
        return;
    }
    WriteLine(FormatLogLine(Text), LogType);
}

void TLogger::Log(TLogger *Logger, const QString &Text, TLogType LogType)
{
    if (Logger)
        Logger->Log(Text, LogType);
}

void TLogger::LogData(const void *Data, qsizetype DataLength, TLogType LogType)
{
    // A length beyond the Integer range of the channel buffers cannot describe a real block.
    if (!Data || DataLength <= 0 || DataLength > INT_MAX || FLogDataFormat == lfNone || !Passes(LogType))
        return;
    const auto *bytes = static_cast<const uchar *>(Data);
    switch (FLogDataFormat) {
    case lfText:
        RenderText(bytes, DataLength, LogType);
        break;
    case lfHexdump4:
        RenderHex(bytes, DataLength, 4, LogType);
        break;
    case lfHexDump8:
        RenderHex(bytes, DataLength, 8, LogType);
        break;
    case lfHexDump16:
        RenderHex(bytes, DataLength, 16, LogType);
        break;
    case lfBinDump1:
        RenderBin(bytes, DataLength, LogType);
        break;
    default:
        break;
    }
}

void TLogger::ClearLog() {}

void TLogger::Separator()
{
    static const QString line(77, QLatin1Char('-'));
    Log(line, ltInfo);
}

void TLogger::Emit(const char16_t *Line, qsizetype Length, TLogType LogType)
{
    WriteLine(FormatLogLine(QStringView(Line, Length)), LogType);
}

// Control characters as caret escapes, a new line after each line feed, long runs cut after more
// than 100 characters. Bytes from 0x80 up are read as the text decoding says (HxuByteText): under
// UTF-8 a well-formed sequence is one character and every other such byte a hex escape ("^xE4");
// under Latin-1 every byte is the character of its own code. The render buffers live on the stack
// so that WriteLine may log again.
void TLogger::RenderText(const uchar *Data, qsizetype Length, TLogType LogType)
{
    // At most 100 characters before the last one, each of them two code units at most (a
    // character beyond U+FFFF), and the last one an escape at most.
    char16_t line[2 * 100 + ByteEscapeLength];
    int n = 0;     // code units
    int shown = 0; // characters: an escape counts as its own, a decoded sequence as one
    const bool utf8 = FTextDecoding == TTextDecoding::tdUtf8;
    for (qsizetype k = 0; k < Length; ++k) {
        const uchar b = Data[k];
        char32_t code;
        const int sequence = utf8 && b >= 0xC2 ? Utf8Sequence(Data + k, Length - k, code) : 0;
        if (sequence > 0) {
            if (code >= 0x10000) {
                line[n++] = char16_t(0xD800 + ((code - 0x10000) >> 10));
                line[n++] = char16_t(0xDC00 + (code & 0x3FF));
            } else {
                line[n++] = char16_t(code);
            }
            ++shown;
            k += sequence - 1;
        } else if (utf8 && b >= 0x80) {
            WriteByteEscape(line + n, b);
            n += ByteEscapeLength;
            shown += ByteEscapeLength;
        } else {
            std::memcpy(line + n, Tables.TextChars[b], sizeof Tables.TextChars[b]);
            n += Tables.TextLength[b];
            shown += Tables.TextLength[b];
        }
        if (b == 10 || shown > 100) {
            Emit(line, n, LogType);
            n = shown = 0;
        }
    }
    if (n > 0)
        Emit(line, n, LogType);
}

// The hex column is W characters wide (12, 24, 50), so the character column starts at W + 1
// whether the line is full or not.
void TLogger::RenderHex(const uchar *Data, qsizetype Length, int BytesPerLine, TLogType LogType)
{
    const int width = BytesPerLine == 16 ? 50 : BytesPerLine * 3;
    char16_t line[72];
    char16_t *const chars = line + width + 1;
    int h = 0, i = 0;
    for (qsizetype k = 0; k < Length; ++k) {
        const uchar b = Data[k];
        chars[i] = Tables.DumpChar[b];
        std::memcpy(line + h, Tables.HexPair[b], sizeof Tables.HexPair[b]);
        line[h + 2] = u' ';
        h += 3;
        if (++i == BytesPerLine) {
            line[width] = u' ';
            Emit(line, width + 1 + i, LogType);
            h = i = 0;
        }
        if (i == 8) {
            line[h++] = u'-';
            line[h++] = u' ';
        }
    }
    if (i > 0) {
        std::fill(line + h, line + width + 1, u' ');
        Emit(line, width + 1 + i, LogType);
    }
}

// " 01100001  61   97  a": binary, hex, decimal and the character or the control name.
void TLogger::RenderBin(const uchar *Data, qsizetype Length, TLogType LogType)
{
    char16_t line[32] = {u' '};
    for (qsizetype k = 0; k < Length; ++k) {
        const uchar b = Data[k];
        char16_t *out = line + 1;
        for (int bit = 7; bit >= 0; --bit)
            *out++ = (b >> bit) & 1 ? u'1' : u'0';
        *out++ = u' ';
        *out++ = u' ';
        std::memcpy(out, Tables.HexPair[b], sizeof Tables.HexPair[b]);
        out += 2;
        *out++ = u' ';
        *out++ = u' ';
        *out++ = b >= 100 ? char16_t(u'0' + b / 100) : u' ';
        *out++ = b >= 10 ? char16_t(u'0' + b / 10 % 10) : u' ';
        *out++ = char16_t(u'0' + b % 10);
        *out++ = u' ';
        *out++ = u' ';
        if (b < 32) {
            *out++ = u'<';
            for (char c : ControlCharNames[b])
                *out++ = char16_t(uchar(c));
            *out++ = u'>';
        } else if (b == 32) {
            for (char16_t c : u"<SPACE>")
                if (c)
                    *out++ = c;
        } else {
            *out++ = char16_t(b);
        }
        Emit(line, out - line, LogType);
    }
}
