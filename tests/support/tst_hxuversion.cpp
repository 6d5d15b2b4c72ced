/*
 * Checks the program's version functions and the CMake script that produces the build number.
 * Helpers run git and cmake as child processes. The script tests build throwaway git checkouts in
 * temporary directories from empty commits, run the script with cmake -P, and read the number back
 * from the "return N;" in the generated source. The cases cover the commit count, an explicit
 * number overriding it, the fallback to 1 outside a checkout, and that a rerun without a new
 * number leaves the file's modification time alone. Tests that need git skip when it is not on the
 * path.
 */
#include "support/HxuVersion.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include <optional>

namespace {

// Runs a program to its end; its standard output, nothing when it failed.
std::optional<QString> Run(const QString &Program, const QStringList &Arguments)
{
    QProcess Process;
    Process.start(Program, Arguments);
    // A timeout after 60 seconds, a crash and a nonzero exit all give nullopt, so callers cannot
    // tell them apart.
    if (!Process.waitForFinished(60000) || Process.exitStatus() != QProcess::NormalExit ||
        Process.exitCode() != 0)
        return std::nullopt;
    // Trimming drops the trailing newline git prints after the count.
    return QString::fromUtf8(Process.readAllStandardOutput()).trimmed();
}

// The number a checkout gives: its commit count, null when it is no git checkout.
QString CommitCount(const QString &Dir)
{
    return Run(QStringLiteral("git"), {QStringLiteral("-C"), Dir, QStringLiteral("rev-list"),
                                       QStringLiteral("--count"), QStringLiteral("HEAD")})
        .value_or(QString());
}

// Makes one empty commit and is true only when git exits with 0; the -c options set an identity
// for this command alone, so it works without any user git configuration.
bool Commit(const QString &Dir)
{
    return Run(QStringLiteral("git"),
               {QStringLiteral("-C"), Dir, QStringLiteral("-c"), QStringLiteral("user.name=t"),
                QStringLiteral("-c"), QStringLiteral("user.email=t@localhost"), QStringLiteral("commit"),
                QStringLiteral("-q"), QStringLiteral("--allow-empty"), QStringLiteral("-m"),
                QStringLiteral("c")})
        .has_value();
}

// The script's generated source for a checkout and an explicit number; what it returns.
QString GeneratedNumber(const QString &SourceDir, const QString &Output, const QString &Explicit)
{
    const QString Script = QStringLiteral(SERTAVO_SOURCE_DIR "/cmake/SertavoBuildNumber.cmake");
    if (!Run(QStringLiteral(SERTAVO_CMAKE_COMMAND),
             {QStringLiteral("-DSOURCE_DIR=") + SourceDir, QStringLiteral("-DOUTPUT=") + Output,
              QStringLiteral("-DEXPLICIT=") + Explicit, QStringLiteral("-P"), Script})
             .has_value())
        return QString();
    QFile File(Output);
    if (!File.open(QIODevice::ReadOnly))
        return QString();
    // Takes the first "return digits;" in the file; a failed script, an unreadable file or no
    // match all give an empty string, which fails the caller's comparison.
    const auto Match =
        QRegularExpression(QStringLiteral("return (\\d+);")).match(QString::fromUtf8(File.readAll()));
    return Match.hasMatch() ? Match.captured(1) : QString();
}

} // namespace

class TstHxuVersion : public QObject
{
    Q_OBJECT
private slots:
    void versionHasFourParts()
    {
        QCOMPARE(HxuProgramVersionShort(), QStringLiteral("1.3.1"));
        QVERIFY(
            QRegularExpression(QStringLiteral("^1\\.3\\.1\\.\\d+$")).match(HxuProgramVersion()).hasMatch());
        // The full version is the short one plus the build number as a fourth part.
        QCOMPARE(HxuProgramVersion(), QStringLiteral("1.3.1.") + QString::number(HxuProgramBuild()));
    }

    // The program just built carries the commit count of the checkout it was built from.
    void buildNumberIsTheCheckoutsCommitCount()
    {
        // When the build was configured with an explicit number, that number must be the build and
        // git is not consulted.
        const QString Explicit = QStringLiteral(SERTAVO_EXPLICIT_BUILD_NUMBER);
        if (!Explicit.isEmpty()) {
            QCOMPARE(QString::number(HxuProgramBuild()), Explicit);
            return;
        }
        if (QStandardPaths::findExecutable(QStringLiteral("git")).isEmpty())
            QSKIP("git is not installed");
        const QString Count = CommitCount(QStringLiteral(SERTAVO_SOURCE_DIR));
        // A source directory that is not a checkout gives an empty count, and the build is then
        // expected to be 1.
        QCOMPARE(QString::number(HxuProgramBuild()), Count.isEmpty() ? QStringLiteral("1") : Count);
    }

    void buildNumberScript_data()
    {
        QTest::addColumn<int>("Commits"); // -1: no git checkout
        QTest::addColumn<QString>("Explicit");
        QTest::addColumn<QString>("Expected");
        // An empty Explicit means no number is passed; a nonempty one must win over any commit
        // count.
        QTest::newRow("commit count") << 3 << ""
                                      << "3";
        QTest::newRow("explicit value wins") << 3 << "417"
                                             << "417";
        QTest::newRow("no checkout") << -1 << ""
                                     << "1";
        QTest::newRow("explicit without checkout") << -1 << "9"
                                                   << "9";
    }

    void buildNumberScript()
    {
        QFETCH(int, Commits);
        QFETCH(QString, Explicit);
        QFETCH(QString, Expected);
        if (QStandardPaths::findExecutable(QStringLiteral("git")).isEmpty())
            QSKIP("git is not installed");
        QTemporaryDir Source;
        QTemporaryDir Build;
        QVERIFY(Source.isValid() && Build.isValid());
        // With -1 there is no git init, so the script sees a plain directory.
        if (Commits >= 0)
            QVERIFY(Run(QStringLiteral("git"), {QStringLiteral("init"), QStringLiteral("-q"), Source.path()})
                        .has_value());
        // One empty commit per pass, so the count equals Commits, e.g. 3 commits give "3".
        for (int I = 0; I < Commits; ++I)
            QVERIFY(Commit(Source.path()));
        QCOMPARE(GeneratedNumber(Source.path(), Build.filePath(QStringLiteral("n.cpp")), Explicit), Expected);
    }

    // A build after a new commit recompiles the generated source; a build without one must not
    // touch it, or every build would relink everything that links the core library.
    void buildNumberSourceChangesOnlyWithTheNumber()
    {
        if (QStandardPaths::findExecutable(QStringLiteral("git")).isEmpty())
            QSKIP("git is not installed");
        QTemporaryDir Source;
        QTemporaryDir Build;
        QVERIFY(Source.isValid() && Build.isValid());
        QVERIFY(Run(QStringLiteral("git"), {QStringLiteral("init"), QStringLiteral("-q"), Source.path()})
                    .has_value());
        QVERIFY(Commit(Source.path()));
        const QString Output = Build.filePath(QStringLiteral("n.cpp"));
        QCOMPARE(GeneratedNumber(Source.path(), Output, QString()), QStringLiteral("1"));
        // Backdating by an hour makes any rewrite show as a newer time, even one within the same
        // second.
        const QDateTime Old = QDateTime::currentDateTime().addSecs(-3600);
        QFile File(Output);
        QVERIFY(File.open(QIODevice::ReadWrite));
        QVERIFY(File.setFileTime(Old, QFileDevice::FileModificationTime));
        File.close();

        // The number is unchanged at 1, so the file must keep the backdated time.
        QCOMPARE(GeneratedNumber(Source.path(), Output, QString()), QStringLiteral("1"));
        QCOMPARE(QFileInfo(Output).lastModified(), Old);
        QVERIFY(Commit(Source.path()));
        // A second commit raises the number to 2, so the file is rewritten and gets a newer time.
        QCOMPARE(GeneratedNumber(Source.path(), Output, QString()), QStringLiteral("2"));
        QVERIFY(QFileInfo(Output).lastModified() > Old);
    }
};

// Q_OBJECT in a .cpp file needs the moc output included at its end.
QTEST_GUILESS_MAIN(TstHxuVersion)
#include "tst_hxuversion.moc"
