/*
 * Checks the Win32-named helpers as they behave on this POSIX build. SysErrorText maps errno codes
 * to the system message and falls back to "Error Code: n" for codes without one. The computer,
 * client and user names come from the host, the CLIENTNAME variable and the effective user's
 * passwd entry. GetFileVersionStr reports a version only for the running program. Each slot is
 * independent, and names() puts back the saved CLIENTNAME after setting it.
 */
#include "settings/HxuWin32.h"

#include "support/HxuVersion.h"

#include <QCoreApplication>
#include <QTemporaryFile>
#include <QtTest>

#include <cerrno>
#include <pwd.h>
#include <unistd.h>

class TstHxuWin32 : public QObject
{
    Q_OBJECT

private slots:
    void errorTexts_data();
    void errorTexts();
    void names();
    void versionOnlyForTheProgram();
};

void TstHxuWin32::errorTexts_data()
{
    QTest::addColumn<int>("Code");
    QTest::addColumn<QString>("Expected");
    QTest::newRow("missing file") << ENOENT << "No such file or directory";
    QTest::newRow("busy") << EBUSY << "Device or resource busy";
    // The largest int and a negative code both have no system message, so both get the numeric
    // fallback text.
    QTest::newRow("unknown") << 2147483647 << "Error Code: 2147483647";
    QTest::newRow("negative") << -5 << "Error Code: -5";
}

void TstHxuWin32::errorTexts()
{
    QFETCH(int, Code);
    QFETCH(QString, Expected);
    QCOMPARE(SysErrorText(Code), Expected);
}

void TstHxuWin32::names()
{
    QVERIFY(!GetPcName().isEmpty());
    // The old value is kept so the variable can be restored after the test has unset it and set
    // its own value.
    const QByteArray Old = qgetenv("CLIENTNAME");
    qunsetenv("CLIENTNAME");
    QCOMPARE(GetClientPcName(), GetPcName());
    qputenv("CLIENTNAME", "THINCLIENT7");
    QCOMPARE(GetClientPcName(), QStringLiteral("THINCLIENT7"));
    qputenv("CLIENTNAME", Old);
    const passwd *Me = getpwuid(geteuid());
    QVERIFY(Me);
    QCOMPARE(GetPcUserName(), QString::fromLocal8Bit(Me->pw_name));
    QVERIFY(!IsWow64());
}

void TstHxuWin32::versionOnlyForTheProgram()
{
    const QString Expected = QStringLiteral("1.3.1.%1").arg(HxuProgramBuild());
    QCOMPARE(GetFileVersionStr(), Expected);
    QCOMPARE(GetFileVersionStr(QCoreApplication::applicationFilePath()), Expected);
    QTemporaryFile Other;
    QVERIFY(Other.open());
    // A file other than the program gives empty text, just as a path that does not exist does.
    QCOMPARE(GetFileVersionStr(Other.fileName()), QString());
    QCOMPARE(GetFileVersionStr(QStringLiteral("/no/such/file")), QString());
}

QTEST_GUILESS_MAIN(TstHxuWin32)
#include "tst_hxuwin32.moc"
