// A second program on the hive, for the tests that need real processes:
//   hive_writer loop <key>          writes value i = i for i = 1, 2, ... and prints i once committed
//   hive_writer many <key> <tag> <n> writes n values <tag>-i; exit code 1 when a write failed
//   hive_writer read <key> <name>   prints the number stored under name (or "none")
#include "platform/HxuRegistryHive.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QString>

#include <cstdio>

int main(int argc, char *argv[])
{
    QCoreApplication App(argc, argv);
    const QStringList Args = App.arguments();
    if (Args.size() < 3)
        return 2;
    TRegistryHive Hive;
    const QString Mode = Args[1];
    const QString Key = Args[2];
    if (Mode == QLatin1String("loop")) {
        const QByteArray Ballast(64 * 1024, 'x');
        for (qint32 I = 1;; ++I) {
            if (!Hive.OpenKey(Key, true) || !Hive.WriteBinary(QStringLiteral("Ballast"), Ballast) ||
                !Hive.WriteInteger(QString::number(I), I))
                return 1;
            std::printf("%d\n", I);
            std::fflush(stdout);
        }
    }
    if (Mode == QLatin1String("many") && Args.size() == 5) {
        const int Count = Args[4].toInt();
        for (int I = 1; I <= Count; ++I)
            if (!Hive.OpenKey(Key, true) ||
                !Hive.WriteInteger(Args[3] + QLatin1Char('-') + QString::number(I), I))
                return 1;
        return 0;
    }
    if (Mode == QLatin1String("read") && Args.size() == 4) {
        const auto Value = Hive.OpenKey(Key, false) ? Hive.ReadInteger(Args[3]) : std::nullopt;
        std::printf("%s\n", Value ? qPrintable(QString::number(*Value)) : "none");
        return 0;
    }
    return 2;
}
