#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>

// The checksums an exchange file can append to a send, computed over the bytes as sent and
// appended in the byte order the protocols that use them put on the wire.
enum class TChecksumKind
{
    // CRC-16/MODBUS: poly 0x8005 reflected, init 0xFFFF; low byte first. Check value 0x4B37.
    ckCrc16Modbus,
    // CRC-16/XMODEM: poly 0x1021, init 0x0000, not reflected; high byte first. Check value 0x31C3.
    ckCrc16CcittXmodem,
    // CRC-16/CCITT-FALSE (IBM-3740): poly 0x1021, init 0xFFFF; high byte first. Check value 0x29B1.
    ckCrc16CcittFalse,
    // CRC-32 (ISO-HDLC, zlib's): reflected 0x04C11DB7, init and final xor 0xFFFFFFFF; low byte
    // first. Check value 0xCBF43926.
    ckCrc32,
    // Sum of the bytes modulo 256. Check value 0xDD.
    ckSum8,
    // Exclusive or of the bytes. Check value 0x31.
    ckXor8
};

// The key written in a file ("crc16-modbus"), and its reading; nothing for an unknown name.
QString ChecksumName(TChecksumKind Kind);
std::optional<TChecksumKind> ChecksumFromName(const QString &Name);
QStringList ChecksumNames();

// The checksum's value over Data, as a number.
quint32 ChecksumValue(TChecksumKind Kind, const QByteArray &Data);
// The bytes to append after Data.
QByteArray ChecksumBytes(TChecksumKind Kind, const QByteArray &Data);
