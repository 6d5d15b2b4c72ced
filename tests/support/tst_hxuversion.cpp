#include "support/HxuVersion.h"

#include <QRegularExpression>
#include <QtTest>

class TstHxuVersion : public QObject
{
    Q_OBJECT
private slots:
    void versionHasFourParts()
    {
        QCOMPARE(HxuProgramVersionShort(), QStringLiteral("1.3.1"));
        QVERIFY(QRegularExpression(QStringLiteral("^1\\.3\\.1\\.\\d+$")).match(HxuProgramVersion()).hasMatch());
        QCOMPARE(HxuProgramVersion(), QStringLiteral("1.3.1.") + QString::number(HxuProgramBuild()));
    }
};

QTEST_GUILESS_MAIN(TstHxuVersion)
#include "tst_hxuversion.moc"
