// One process of the settings contention soak (bench/soak_hive.sh), on the program's own store:
//   soak_hive write <writer> <count>   writes <writer>-1 .. <writer>-<count>, printing each number
//                                      once the store has it
//   soak_hive read <seconds>           reads values of all writers for that long, prints the reads
//   soak_hive check <writer> <count>   prints how many of <writer>-1 .. <writer>-<count> are missing
//                                      or wrong
#include "settings/HxuSettings.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QRandomGenerator>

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
    if (Mode == QLatin1String("write") && Args.size() == 4) {
        Store.SetAutoFlush(true);
        const int Count = Args[3].toInt();
        for (int I = 1; I <= Count; ++I) {
            Store.WrString(ValueEntry(Args[2], I), ValueText(Args[2], I));
            Store.Flush();
            std::printf("%d\n", I);
            std::fflush(stdout);
        }
        return 0;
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
