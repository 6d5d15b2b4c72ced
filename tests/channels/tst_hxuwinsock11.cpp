#include "channels/HxuWinsock11.h"

#include <QtTest>

class TstHxuWinsock11 : public QObject
{
    Q_OBJECT
private slots:
    void errorMessages_data()
    {
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("text");
        QTest::newRow("interrupted") << 10004 << "WSAEINTR"
                                     << "Interrupted function call";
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
        QTest::newRow("cancelled") << 10103 << "WSAECANCELLED"
                                   << "WSAECANCELLED";
        QTest::newRow("host not found") << 11001 << "WSAHOST_NOT_FOUND"
                                        << "Host not found";
        QTest::newRow("no data") << 11004 << "WSANO_DATA"
                                 << "Valid name, no data record of requested type";
        QTest::newRow("gap in the table") << 10072 << "WinSock Error #10072"
                                          << "Error #10072";
        QTest::newRow("outside the table") << 12345 << "WinSock Error #12345"
                                           << "Error #12345";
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

    void libraryIsAlwaysLoaded()
    {
        UnloadWinsock();
        QVERIFY(WinsockLoaded());
    }

    void inAddrToStr()
    {
        TIn_Addr addr{};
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
        QTest::newRow("short dotted form") << "127.1"
                                           << "127.0.0.1";
        QTest::newRow("name") << "localhost"
                              << "127.0.0.1";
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
