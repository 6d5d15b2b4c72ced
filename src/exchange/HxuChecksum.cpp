/*
 * Maps checksum kinds to the names written in files and back through one table, and computes each
 * kind bit by bit, with no lookup tables. ChecksumValue gives the number, and ChecksumBytes lays
 * it out in the wire's byte order. A kind with no row in the table has no name, and a kind no
 * switch handles yields 0 and no bytes.
 */
#include "exchange/HxuChecksum.h"

namespace {

// Pairs a kind with the key that ChecksumName, ChecksumFromName and ChecksumNames all read. The
// table's order is the order ChecksumNames lists.
struct TChecksumEntry
{
    TChecksumKind Kind;
    const char *Name;
};

// The one table of names; the CCITT variants are named by their catalogue names, since both are
// called "CCITT" in the field and they give different values.
constexpr TChecksumEntry Checksums[] = {
    {TChecksumKind::ckCrc16Modbus, "crc16-modbus"},
    {TChecksumKind::ckCrc16CcittXmodem, "crc16-xmodem"},
    {TChecksumKind::ckCrc16CcittFalse, "crc16-ccitt-false"},
    {TChecksumKind::ckCrc32, "crc32"},
    {TChecksumKind::ckSum8, "sum8"},
    {TChecksumKind::ckXor8, "xor8"},
};

// LSB-first CRC-16: each byte goes into the low bits and the register shifts right. Poly is
// therefore given bit-reversed, as 0xA001 for Modbus's 0x8005.
quint16 Crc16Reflected(const QByteArray &Data, quint16 Poly, quint16 Init)
{
    quint16 Crc = Init;
    for (const char C : Data) {
        Crc ^= quint8(C);
        for (int Bit = 0; Bit < 8; ++Bit)
            Crc = (Crc & 1) ? quint16((Crc >> 1) ^ Poly) : quint16(Crc >> 1);
    }
    return Crc;
}

// MSB-first CRC-16: each byte goes into the high byte and the register shifts left. Bit 15 is
// tested before each shift.
quint16 Crc16Msb(const QByteArray &Data, quint16 Poly, quint16 Init)
{
    quint16 Crc = Init;
    for (const char C : Data) {
        Crc ^= quint16(quint8(C) << 8);
        for (int Bit = 0; Bit < 8; ++Bit)
            Crc = (Crc & 0x8000) ? quint16((Crc << 1) ^ Poly) : quint16(Crc << 1);
    }
    return Crc;
}

// Reflected CRC-32: the register starts at all ones and is inverted on return.
quint32 Crc32(const QByteArray &Data)
{
    quint32 Crc = 0xFFFFFFFFu;
    for (const char C : Data) {
        Crc ^= quint8(C);
        for (int Bit = 0; Bit < 8; ++Bit)
            Crc = (Crc & 1) ? (Crc >> 1) ^ 0xEDB88320u : Crc >> 1;
    }
    return ~Crc;
}

} // namespace

QString ChecksumName(TChecksumKind Kind)
{
    for (const TChecksumEntry &Entry : Checksums) {
        if (Entry.Kind == Kind)
            return QLatin1String(Entry.Name);
    }
    return QString();
}

// The comparison is exact and case-sensitive, so "CRC32" finds nothing.
std::optional<TChecksumKind> ChecksumFromName(const QString &Name)
{
    for (const TChecksumEntry &Entry : Checksums) {
        if (Name == QLatin1String(Entry.Name))
            return Entry.Kind;
    }
    return std::nullopt;
}

QStringList ChecksumNames()
{
    QStringList Names;
    for (const TChecksumEntry &Entry : Checksums)
        Names.append(QLatin1String(Entry.Name));
    return Names;
}

quint32 ChecksumValue(TChecksumKind Kind, const QByteArray &Data)
{
    switch (Kind) {
    case TChecksumKind::ckCrc16Modbus:
        return Crc16Reflected(Data, 0xA001, 0xFFFF);
    case TChecksumKind::ckCrc16CcittXmodem:
        return Crc16Msb(Data, 0x1021, 0x0000);
    case TChecksumKind::ckCrc16CcittFalse:
        return Crc16Msb(Data, 0x1021, 0xFFFF);
    case TChecksumKind::ckCrc32:
        return Crc32(Data);
    case TChecksumKind::ckSum8: {
        // The sum wraps at 8 bits: bytes 0xFF and 0x02 give 0x01.
        quint8 Sum = 0;
        for (const char C : Data)
            Sum = quint8(Sum + quint8(C));
        return Sum;
    }
    case TChecksumKind::ckXor8: {
        quint8 Xor = 0;
        for (const char C : Data)
            Xor ^= quint8(C);
        return Xor;
    }
    }
    return 0;
}

// The byte order depends on the kind. A Modbus value 0x1234 goes out as 0x34 0x12 and an XMODEM
// one as 0x12 0x34. A CRC-32 value 0x11223344 goes out as 0x44 0x33 0x22 0x11.
QByteArray ChecksumBytes(TChecksumKind Kind, const QByteArray &Data)
{
    const quint32 Value = ChecksumValue(Kind, Data);
    QByteArray Bytes;
    switch (Kind) {
    case TChecksumKind::ckCrc16Modbus:
        Bytes.append(char(Value & 0xFF)).append(char(Value >> 8));
        break;
    case TChecksumKind::ckCrc16CcittXmodem:
    case TChecksumKind::ckCrc16CcittFalse:
        Bytes.append(char(Value >> 8)).append(char(Value & 0xFF));
        break;
    case TChecksumKind::ckCrc32:
        for (int Shift = 0; Shift < 32; Shift += 8)
            Bytes.append(char((Value >> Shift) & 0xFF));
        break;
    case TChecksumKind::ckSum8:
    case TChecksumKind::ckXor8:
        Bytes.append(char(Value));
        break;
    }
    return Bytes;
}
