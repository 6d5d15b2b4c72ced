#include "ui/HxuRemoteSupport.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

namespace {

TProxySettings Proxy(const QString &Server, const QString &User = {}, const QString &Password = {})
{
    TProxySettings P;
    P.Proxy = Server;
    P.User = User;
    P.Password = Password;
    P.Priority = 1;
    return P;
}

void Touch(const QString &Name)
{
    QFile F(Name);
    QVERIFY(F.open(QIODevice::WriteOnly));
}

} // namespace

class TstHxuRemoteSupport : public QObject
{
    Q_OBJECT

private slots:
    void quoteIfNeeded_data()
    {
        QTest::addColumn<QString>("Value");
        QTest::addColumn<QString>("Expected");
        QTest::newRow("empty") << QString() << QString();
        QTest::newRow("plain") << QStringLiteral("proxy:8080") << QStringLiteral("proxy:8080");
        QTest::newRow("blank") << QStringLiteral("a b") << QStringLiteral("\"a b\"");
        QTest::newRow("quote") << QStringLiteral("a\"b") << QStringLiteral("\"a\"\"b\"");
        QTest::newRow("quote and blank") << QStringLiteral("\" x") << QStringLiteral("\"\"\" x\"");
    }
    void quoteIfNeeded()
    {
        QFETCH(QString, Value);
        QFETCH(QString, Expected);
        QuoteIfNeeded(Value);
        QCOMPARE(Value, Expected);
    }

    void programIndex_data()
    {
        QTest::addColumn<QString>("FileName");
        QTest::addColumn<int>("Index");
        QTest::newRow("first") << QStringLiteral("/opt/x/TeamViewerQS.exe") << 0;
        QTest::newRow("second, other case") << QStringLiteral("/home/u/Desktop/fastclient.EXE") << 1;
        QTest::newRow("folder named like it") << QStringLiteral("/FastClient.exe/other.exe") << 0;
        QTest::newRow("unknown") << QStringLiteral("/opt/x/tool") << 0;
        QTest::newRow("empty") << QString() << 0;
    }
    void programIndex()
    {
        QFETCH(QString, FileName);
        QFETCH(int, Index);
        QCOMPARE(RemoteSupportProgramIndex(FileName), Index);
    }

    // The command line of each client, in its Windows text form and as the argument list it is
    // started with.
    void parameters_data()
    {
        QTest::addColumn<int>("Index");
        QTest::addColumn<QString>("Server");
        QTest::addColumn<QString>("User");
        QTest::addColumn<QString>("Password");
        QTest::addColumn<QString>("CommandLine");
        QTest::addColumn<QStringList>("Args");
        QTest::newRow("TeamViewer, user with a blank")
            << 0 << "10.1.2.3:8080" << "a b" << ""
            << "--ProxyIP 10.1.2.3:8080 --ProxyUser \"a b\""
            << QStringList{"--ProxyIP", "10.1.2.3:8080", "--ProxyUser", "a b"};
        QTest::newRow("FastClient, no user") << 1 << "10.1.2.3:8080" << "" << ""
                                             << "/proxy:10.1.2.3:8080" << QStringList{"/proxy:10.1.2.3:8080"};
        QTest::newRow("TeamViewer, all three")
            << 0 << "proxy" << "u" << "p\"w d"
            << "--ProxyIP proxy --ProxyUser u --ProxyPassword \"p\"\"w d\""
            << QStringList{"--ProxyIP", "proxy", "--ProxyUser", "u", "--ProxyPassword", "p\"w d"};
        QTest::newRow("FastClient, password only")
            << 1 << "p:3128" << "" << "s3;rm -rf ~" << "/proxy:p:3128 /proxypass:\"s3;rm -rf ~\""
            << QStringList{"/proxy:p:3128", "/proxypass:s3;rm -rf ~"};
        QTest::newRow("no proxy, no parameters") << 0 << "" << "u" << "p" << "" << QStringList{};
    }
    void parameters()
    {
        QFETCH(int, Index);
        QFETCH(QString, Server);
        QFETCH(QString, User);
        QFETCH(QString, Password);
        QFETCH(QString, CommandLine);
        QFETCH(QStringList, Args);
        QCOMPARE(RemoteSupportParameters(Index, Proxy(Server, User, Password)), CommandLine);
        QCOMPARE(RemoteSupportArguments(Index, Proxy(Server, User, Password)), Args);
    }

    void findProgramPrefersTheFirstRow()
    {
        QTemporaryDir Dir;
        const QString Folder = Dir.path() + QLatin1Char('/');
        QCOMPARE(FindRemoteSupportProgram(Folder), QString());
        Touch(Folder + "FastClient.exe");
        QCOMPARE(FindRemoteSupportProgram(Folder), Folder + "FastClient.exe");
        Touch(Folder + "TeamViewerQS.exe");
        QCOMPARE(FindRemoteSupportProgram(Folder), Folder + "TeamViewerQS.exe");
    }

    void findProgramIgnoresFoldersAndEmptyNames()
    {
        QTemporaryDir Dir;
        QVERIFY(QDir(Dir.path()).mkdir("TeamViewerQS.exe"));
        QCOMPARE(FindRemoteSupportProgram(Dir.path()), QString());
        QCOMPARE(FindRemoteSupportProgram(QString()), QString());
    }
};

QTEST_MAIN(TstHxuRemoteSupport)
#include "tst_hxuremotesupport.moc"
