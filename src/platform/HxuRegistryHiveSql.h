#pragma once

// SQLite helpers shared by the hive's files; nothing outside src/platform includes this.

#include <QByteArray>
#include <QDeadlineTimer>
#include <QString>
#include <QStringDecoder>
#include <sqlite3.h>

namespace HiveSql {

// One prepared statement, finalized when it goes out of scope.
class TStatement
{
public:
    TStatement(sqlite3 *Db, const char *Sql)
    {
        if (Db && sqlite3_prepare_v2(Db, Sql, -1, &FStmt, nullptr) != SQLITE_OK)
            FStmt = nullptr;
    }
    ~TStatement() { sqlite3_finalize(FStmt); }
    TStatement(const TStatement &) = delete;
    TStatement &operator=(const TStatement &) = delete;

    bool Ok() const { return FStmt != nullptr; }
    TStatement &Bind(int Index, const QString &Text)
    {
        const QByteArray Utf8 = Text.toUtf8();
        sqlite3_bind_text(FStmt, Index, Utf8.constData(), int(Utf8.size()), SQLITE_TRANSIENT);
        return *this;
    }
    TStatement &Bind(int Index, qint64 Value)
    {
        sqlite3_bind_int64(FStmt, Index, Value);
        return *this;
    }
    TStatement &BindText(int Index, const QByteArray &Utf8)
    {
        sqlite3_bind_text(FStmt, Index, Utf8.constData(), int(Utf8.size()), SQLITE_TRANSIENT);
        return *this;
    }
    TStatement &BindBlob(int Index, const QByteArray &Data)
    {
        // A zero-length blob must stay a blob, not NULL: it is the stored empty list.
        sqlite3_bind_blob(FStmt, Index, Data.isEmpty() ? "" : Data.constData(), int(Data.size()),
                          SQLITE_TRANSIENT);
        return *this;
    }
    int Step() { return FStmt ? sqlite3_step(FStmt) : SQLITE_ERROR; }
    bool Run() { return Step() == SQLITE_DONE; }
    QString Text(int Column) const { return DecodeUtf8(Blob(Column)); }
    QByteArray Blob(int Column) const
    {
        const auto *Bytes = static_cast<const char *>(sqlite3_column_blob(FStmt, Column));
        return QByteArray(Bytes, sqlite3_column_bytes(FStmt, Column));
    }
    qint64 Int(int Column) const { return sqlite3_column_int64(FStmt, Column); }

    // A leading U+FEFF is part of the stored text, not a byte-order mark.
    static QString DecodeUtf8(const QByteArray &Utf8)
    {
        QStringDecoder Decoder(QStringDecoder::Utf8, QStringDecoder::Flag::ConvertInitialBom);
        return Decoder.decode(Utf8);
    }

private:
    sqlite3_stmt *FStmt = nullptr;
};

inline int Exec(sqlite3 *Db, const char *Sql)
{
    return sqlite3_exec(Db, Sql, nullptr, nullptr, nullptr);
}

inline bool IsDamaged(int Code)
{
    const int Primary = Code & 0xff;
    return Primary == SQLITE_NOTADB || Primary == SQLITE_CORRUPT;
}

inline bool IsBusy(int Code)
{
    const int Primary = Code & 0xff;
    return Primary == SQLITE_BUSY || Primary == SQLITE_LOCKED;
}

} // namespace HiveSql
