// One process of the settings contention soak (bench/soak_hive.sh), on the program's own store:
//   soak_hive write <writer> <count> [n]
//                                      writes <writer>-1 .. <writer>-<count>; every n writes (10)
//                                      and at the end it flushes the store and, once a flush has
//                                      said that all writes are in the hive, prints their count
//   soak_hive read <seconds>           reads values of all writers for that long, prints the reads
//   soak_hive check <writer> <count>   prints how many of <writer>-1 .. <writer>-<count> are missing
//                                      or wrong
#include "platform/HxuRegistryHive.h"
#include "settings/HxuSettings.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QRandomGenerator>

#include <algorithm>
#include <cstdio>

namespace {

const QString KeyPrefix = QStringLiteral("Software/Vorlix/SertavoSoak");

QString ValueEntry(const QString &Writer, int I)
{
    return QStringLiteral("Soak\r") + Writer + QLatin1Char('-') + QString::number(I);
}

QString ValueText(const QString &Writer, int I)
{
    return QStringLiteral("value %1 of writer %2").arg(I).arg(Writer);
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication App(argc, argv);
    const QStringList Args = App.arguments();
    if (Args.size() < 3)
        return 2;
    TRegistrySettings Store(KeyPrefix);
    Store.SetWriteBack(false);
    const QString Mode = Args[1];
    if (Mode == QLatin1String("write") && (Args.size() == 4 || Args.size() == 5)) {
        Store.SetAutoFlush(true);
        const int Count = Args[3].toInt();
        const int Every = Args.size() == 5 ? std::max(1, Args[4].toInt()) : 10;
        // A write counts as done only once a flush has returned true after it: before that it
        // may still be waiting in memory for a busy hive.
        const auto Report = [&Store](int Written) {
            if (!Store.Registry()->Flush())
                return false;
            std::printf("%d\n", Written);
            std::fflush(stdout);
            return true;
        };
        int Reported = 0;
        for (int I = 1; I <= Count; ++I) {
            Store.WrString(ValueEntry(Args[2], I), ValueText(Args[2], I));
            if (I % Every == 0 && Report(I))
                Reported = I;
        }
        for (int Try = 0; Reported < Count && Try < 12; ++Try)
            if (Report(Count))
                Reported = Count;
        return Reported == Count ? 0 : 1;
    }
    if (Mode == QLatin1String("read")) {
        QElapsedTimer Clock;
        Clock.start();
        qint64 Reads = 0, Found = 0;
        while (Clock.elapsed() < Args[2].toInt() * 1000) {
            const int Writer = QRandomGenerator::global()->bounded(1, 9);
            const int I = QRandomGenerator::global()->bounded(1, 1001);
            Found += !Store.RdString(ValueEntry(QString::number(Writer), I)).isEmpty();
            ++Reads;
        }
        std::printf("%lld %lld\n", Reads, Found);
        return 0;
    }
    if (Mode == QLatin1String("check") && Args.size() == 4) {
        int Missing = 0;
        for (int I = 1; I <= Args[3].toInt(); ++I)
            Missing += Store.RdString(ValueEntry(Args[2], I)) != ValueText(Args[2], I);
        std::printf("%d\n", Missing);
        return 0;
    }
    return 2;
}
