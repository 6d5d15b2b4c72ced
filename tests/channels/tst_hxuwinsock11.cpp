/*
 * Checks the Winsock compatibility helpers: the name and description given to each error code, the
 * library-loaded flag, the dotted form of an IPv4 address and host resolution. The error checks
 * come in two data-driven sets. One is a handful of chosen rows, including codes that have no
 * entry. The other has a row for every entry of a table kept as text in the test, so any change to
 * a name or wording in the helpers fails here. Codes without an entry are named "WinSock Error
 * #<code>" and described as "Error #<code>".
 */
#include "channels/HxuWinsock11.h"

#include <QtTest>

class TstHxuWinsock11 : public QObject
{
    Q_OBJECT
private slots:
    // Spot checks: ordinary rows, a row with no wording, a row whose description repeats its name,
    // and three codes with no entry: one in a gap between entries, one past the end, and zero.
    void errorMessages_data()
    {
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("text");
        QTest::newRow("interrupted") << 10004 << "WSAEINTR"
                                     << "Interrupted function call";
        // A known code without wording falls back to the number, the same text that an unknown
        // code gets.
        QTest::newRow("no description") << 10009 << "WSAEBADF"
                                        << "Error #10009";
        QTest::newRow("reset") << 10054 << "WSAECONNRESET"
                               << "Connection reset by peer";
        QTest::newRow("refused") << 10061 << "WSAECONNREFUSED"
                                 << "Connection refused";
        QTest::newRow("not a socket") << 10038 << "WSAENOTSOCK"
                                      << "Socket operation on non-socket";
        QTest::newRow("address family") << 10047 << "WSAEAFNOSUPPORT"
                                        << "Address family not supported by protocol family";
        QTest::newRow("start-up") << 10093 << "WSANOTINITIALISED"
                                  << "Successful WSAStartup() not yet performed";
        // For the codes from 10101 to 10112 the description is the name itself.
        QTest::newRow("cancelled") << 10103 << "WSAECANCELLED"
                                   << "WSAECANCELLED";
        QTest::newRow("host not found") << 11001 << "WSAHOST_NOT_FOUND"
                                        << "Host not found";
        QTest::newRow("no data") << 11004 << "WSANO_DATA"
                                 << "Valid name, no data record of requested type";
        // 10072 lies between the entries 10071 and 10091, so it has neither a name nor a text.
        QTest::newRow("gap in the table") << 10072 << "WinSock Error #10072"
                                          << "Error #10072";
        QTest::newRow("outside the table") << 12345 << "WinSock Error #12345"
                                           << "Error #12345";
        // Zero gets no special wording; it takes the unknown-code form like any other missing
        // entry.
        QTest::newRow("zero") << 0 << "WinSock Error #0"
                              << "Error #0";
    }
    void errorMessages()
    {
        QFETCH(int, code);
        QFETCH(QString, name);
        QFETCH(QString, text);
        QCOMPARE(WinsockErrorName(code), name);
        QCOMPARE(WinsockErrorText(code), text);
    }

    // Every row of the error table word for word; an empty description means "Error #<code>".
    void everyTableRow_data()
    {
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("text");
        // Each line is code|name|description; an empty description stands for the fallback text
        // filled in below.
        const QString Table = QStringLiteral(R"(
10004|WSAEINTR|Interrupted function call
10009|WSAEBADF|
10013|WSAEACCES|
10014|WSAEFAULT|Bad address
10022|WSAEINVAL|Invalid argument
10024|WSAEMFILE|Too many open files
10035|WSAEWOULDBLOCK|Operation would block
10036|WSAEINPROGRESS|Operation now in progress
10037|WSAEALREADY|Operation already in progress
10038|WSAENOTSOCK|Socket operation on non-socket
10039|WSAEDESTADDRREQ|Destination address required
10040|WSAEMSGSIZE|Message too long
10041|WSAEPROTOTYPE|Protocol wrong type for socket
10042|WSAENOPROTOOPT|Bad protocol option
10043|WSAEPROTONOSUPPORT|Protocol not supported
10044|WSAESOCKTNOSUPPORT|Socket type not supported
10045|WSAEOPNOTSUPP|Operation not supported
10046|WSAEPFNOSUPPORT|Protocol family not supported
10047|WSAEAFNOSUPPORT|Address family not supported by protocol family
10048|WSAEADDRINUSE|Address already in use
10049|WSAEADDRNOTAVAIL|Cannot assign requested address
10050|WSAENETDOWN|Network is down
10051|WSAENETUNREACH|Network is unreachable
10052|WSAENETRESET|Network dropped connection on reset
10053|WSAECONNABORTED|Software caused connection abort
10054|WSAECONNRESET|Connection reset by peer
10055|WSAENOBUFS|No buffer space available
10056|WSAEISCONN|Socket is already connected
10057|WSAENOTCONN|Socket is not connected
10058|WSAESHUTDOWN|Cannot send after socket shutdown
10059|WSAETOOMANYREFS|
10060|WSAETIMEDOUT|Connection timed out
10061|WSAECONNREFUSED|Connection refused
10062|WSAELOOP|
10063|WSAENAMETOOLONG|
10064|WSAEHOSTDOWN|Host is down
10065|WSAEHOSTUNREACH|No route to host
10066|WSAENOTEMPTY|
10067|WSAEPROCLIM|Too many processes
10068|WSAEUSERS|
10069|WSAEDQUOT|
10070|WSAESTALE|
10071|WSAEREMOTE|
10091|WSASYSNOTREADY|Network subsystem is unavailable
10092|WSAVERNOTSUPPORTED|WINSOCK.DLL version out of range
10093|WSANOTINITIALISED|Successful WSAStartup() not yet performed
10101|WSAEDISCON|WSAEDISCON
10102|WSAENOMORE|WSAENOMORE
10103|WSAECANCELLED|WSAECANCELLED
10104|WSAEINVALIDPROCTABLE|WSAEINVALIDPROCTABLE
10105|WSAEINVALIDPROVIDER|WSAEINVALIDPROVIDER
10106|WSAEPROVIDERFAILEDINIT|WSAEPROVIDERFAILEDINIT
10107|WSASYSCALLFAILURE|WSASYSCALLFAILURE
10108|WSASERVICE_NOT_FOUND|WSASERVICE_NOT_FOUND
10109|WSATYPE_NOT_FOUND|WSATYPE_NOT_FOUND
10110|WSA_E_NO_MORE|WSA_E_NO_MORE
10111|WSA_E_CANCELLED|WSA_E_CANCELLED
10112|WSAEREFUSED|WSAEREFUSED
11001|WSAHOST_NOT_FOUND|Host not found
11002|WSATRY_AGAIN|Non-authoritative host not found
11003|WSANO_RECOVERY|This is a non-recoverable error
11004|WSANO_DATA|Valid name, no data record of requested type
)");
        // SkipEmptyParts drops the blank lines left by the raw string opening and closing with a
        // newline.
        for (const QString &Row : Table.split(u'\n', Qt::SkipEmptyParts)) {
            const QStringList Cells = Row.split(u'|');
            // A malformed table line fails the data function before any row is run.
            QCOMPARE(Cells.size(), 3);
            const QString Text = Cells[2].isEmpty() ? QStringLiteral("Error #") + Cells[0] : Cells[2];
            // Rows are titled by the error name, which is unique in the table, so a failure points
            // straight at its entry.
            QTest::newRow(qPrintable(Cells[1])) << Cells[0].toInt() << Cells[1] << Text;
        }
    }
    void everyTableRow()
    {
        QFETCH(int, code);
        QFETCH(QString, name);
        QFETCH(QString, text);
        QCOMPARE(WinsockErrorName(code), name);
        QCOMPARE(WinsockErrorText(code), text);
    }

    void libraryIsAlwaysLoaded()
    {
        // UnloadWinsock does not take the library away: WinsockLoaded still reports true
        // afterwards.
        UnloadWinsock();
        QVERIFY(WinsockLoaded());
    }

    void inAddrToStr()
    {
        TIn_Addr addr{};
        // The bytes are set one by one in the order they are printed, so the check does not depend
        // on the host's byte order.
        addr.S_un_b = {192, 168, 1, 5};
        QCOMPARE(InAddrToStr(addr.S_addr), QStringLiteral("192.168.1.5"));
        QCOMPARE(InAddrToStr(0), QStringLiteral("0.0.0.0"));
        QCOMPARE(InAddrToStr(0xFFFFFFFFu), QStringLiteral("255.255.255.255"));
    }

    void resolveHostAddr_data()
    {
        QTest::addColumn<QString>("host");
        QTest::addColumn<QString>("address");
        QTest::newRow("dotted") << "127.0.0.1"
                                << "127.0.0.1";
        // In the short dotted form the last number fills the remaining three bytes, so "127.1"
        // becomes 127.0.0.1.
        QTest::newRow("short dotted form") << "127.1"
                                           << "127.0.0.1";
        QTest::newRow("name") << "localhost"
                              << "127.0.0.1";
        // A name that cannot resolve and an empty host both yield an empty string, not an error or
        // a zero address.
        QTest::newRow("unresolvable") << "nohost.invalid"
                                      << "";
        QTest::newRow("empty") << ""
                               << "";
    }
    void resolveHostAddr()
    {
        QFETCH(QString, host);
        QFETCH(QString, address);
        QCOMPARE(ResolveHostAddr(host), address);
    }
};

QTEST_GUILESS_MAIN(TstHxuWinsock11)
#include "tst_hxuwinsock11.moc"
