// A second program on the hive, for the tests that need real processes:
//   hive_writer loop <key> [behind]     writes value i = i for i = 1, 2, ... and prints i once
//                                       committed (behind: written behind, printed after Flush)
//   hive_writer many <key> <tag> <n> [behind]
//                                       writes n values <tag>-i; exit code 1 when a write failed
//   hive_writer read <key> <name>       prints the number stored under name (or "none")
//   hive_writer rw <key> <name> <n>     prints the number, writes n under name and under name-2,
//                                       prints the number again
//   hive_writer first <section> <name>  waits for a line on standard input, then stores 1 under
//                                       name through the settings store, as the program does
//   hive_writer names <parent> <key> prints the names of parent's subkeys, then those of key's
//                                       values, each list on a line of its own, comma-separated
//   hive_writer hold                    holds the hive's write lock from "held" on standard output
//                                       until standard input ends
#include "platform/HxuRegistryHive.h"
#include "settings/HxuSettings.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QFile>
#include <QString>

#include <cstdio>
#include <iostream>
#include <sqlite3.h>
#include <string>

namespace {

QString Number(const std::optional<qint32> &Value)
{
    return Value ? QString::number(*Value) : QStringLiteral("none");
}

int Loop(TRegistryHive &Hive, const QString &Key)
{
    const QByteArray Ballast(64 * 1024, 'x');
    for (qint32 I = 1;; ++I) {
        if (!Hive.OpenKey(Key, true) || !Hive.WriteBinary(QStringLiteral("Ballast"), Ballast) ||
            !Hive.WriteInteger(QString::number(I), I) || !Hive.Flush())
            return 1;
        std::printf("%d\n", I);
        std::fflush(stdout);
    }
}

int Hold()
{
    {
        TRegistryHive Hive;
        if (!Hive.OpenKey(QStringLiteral("Holder"), true) || !Hive.WriteInteger(QStringLiteral("held"), 1))
            return 1;
    }
    sqlite3 *Db = nullptr;
    const QByteArray Name = QFile::encodeName(TRegistryHive::HiveFileName());
    if (sqlite3_open(Name.constData(), &Db) != SQLITE_OK ||
        sqlite3_exec(Db, "BEGIN IMMEDIATE; UPDATE vals SET data = 2 WHERE name = 'held'", nullptr, nullptr,
                     nullptr) != SQLITE_OK)
        return 1;
    std::printf("held\n");
    std::fflush(stdout);
    std::string Line;
    while (std::getline(std::cin, Line)) {
    }
    sqlite3_exec(Db, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(Db);
    return 0;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication App(argc, argv);
    const QStringList Args = App.arguments();
    if (Args.size() < 2)
        return 2;
    const QString Mode = Args[1];
    if (Mode == QLatin1String("hold"))
        return Hold();
    if (Mode == QLatin1String("first") && Args.size() == 4) {
        std::string Line;
        std::getline(std::cin, Line);
        TRegistrySettings Store(QStringLiteral("Software/Test"));
        Store.WrInteger(Args[2] + QLatin1Char('\r') + Args[3], 1);
        return 0;
    }
    if (Args.size() < 3)
        return 2;
    TRegistryHive Hive;
    const QString Key = Args[2];
    Hive.SetWriteBehind(Args.last() == QLatin1String("behind"));
    if (Mode == QLatin1String("loop"))
        return Loop(Hive, Key);
    if (Mode == QLatin1String("many") && Args.size() >= 5) {
        const int Count = Args[4].toInt();
        for (int I = 1; I <= Count; ++I)
            if (!Hive.OpenKey(Key, true) ||
                !Hive.WriteInteger(Args[3] + QLatin1Char('-') + QString::number(I), I))
                return 1;
        return 0;
    }
    if (Mode == QLatin1String("names") && Args.size() == 4) {
        const QString Keys = Hive.OpenKey(Key, false) ? Hive.GetKeyNames().join(QLatin1Char(',')) : QString();
        const QString Values = Hive.OpenKey(Key + QLatin1Char('\\') + Args[3], false)
                                   ? Hive.GetValueNames().join(QLatin1Char(','))
                                   : QString();
        std::printf("%s\n%s\n", qPrintable(Keys), qPrintable(Values));
        return 0;
    }
    if (Mode == QLatin1String("read") && Args.size() == 4) {
        const auto Value = Hive.OpenKey(Key, false) ? Hive.ReadInteger(Args[3]) : std::nullopt;
        std::printf("%s\n", qPrintable(Number(Value)));
        return 0;
    }
    if (Mode == QLatin1String("rw") && Args.size() == 5) {
        const QString Name = Args[3];
        const bool Existed = Hive.OpenKey(Key, false);
        std::printf("%s\n", qPrintable(Number(Existed ? Hive.ReadInteger(Name) : std::nullopt)));
        // Two writes: a hive that drops them says so once, not for each.
        const bool Opened = Hive.OpenKey(Key, true);
        const bool First = Opened && Hive.WriteInteger(Name, Args[4].toInt());
        const bool Second = Opened && Hive.WriteInteger(Name + QStringLiteral("-2"), Args[4].toInt());
        const bool Written = First && Second;
        Hive.OpenKey(Key, false);
        std::printf("%s %s\n", qPrintable(Number(Hive.ReadInteger(Name))), Written ? "written" : "dropped");
        return 0;
    }
    return 2;
}
