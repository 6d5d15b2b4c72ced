#pragma once

#include <QApplication>
#include <QDialog>
#include <QEventLoop>
#include <QFileDialog>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/resource.h>

#include "platform/HxuHeapPolicy.h"
#include "settings/HxuMisc.h"
#include "tester/HxuFraSertavo.h"

// What the benchmarks that drive the real frame share: the frame itself, their own process's cost,
// an event loop that runs for a while, and an answer to the file dialog a capture opens.

// Settings of the run's own, in a folder that goes with it: a benchmark never touches the user's.
// Made before the QApplication, which reads the environment; Open() once the application exists.
class TBenchProfile
{
public:
    // The allocator as the program sets it at its start.
    TBenchProfile()
    {
        SetHeapPolicy();
        qputenv("QT_QPA_PLATFORM", "offscreen");
        qputenv("SERTAVO_CONFIG_DIR", FDir.path().toLocal8Bit());
        qputenv("XDG_CONFIG_HOME", FDir.path().toLocal8Bit());
    }
    void Open() { InitSettings(QStringLiteral("Software/Vorlix/Sertavo"), false, QString()); }

private:
    QTemporaryDir FDir;
};

inline double CpuSeconds()
{
    rusage Usage{};
    getrusage(RUSAGE_SELF, &Usage);
    return Usage.ru_utime.tv_sec + Usage.ru_stime.tv_sec +
           (Usage.ru_utime.tv_usec + Usage.ru_stime.tv_usec) / 1e6;
}

inline long RssKb()
{
    FILE *Status = std::fopen("/proc/self/status", "r");
    char Line[256];
    long Kb = 0;
    while (Status && std::fgets(Line, sizeof Line, Status))
        if (std::strncmp(Line, "VmRSS:", 6) == 0)
            Kb = std::atol(Line + 6);
    if (Status)
        std::fclose(Status);
    return Kb;
}

inline void RunEventLoop(int Milliseconds)
{
    QEventLoop Loop;
    QTimer::singleShot(Milliseconds, Qt::PreciseTimer, &Loop, &QEventLoop::quit);
    Loop.exec();
}

// Picks FileName in the next file dialog that opens modally, typed into its name field as a user
// would: selectFile() alone loses the name when the dialog opens in the file's own folder.
inline void AnswerFileDialog(const QString &FileName)
{
    auto *Poll = new QTimer;
    QObject::connect(Poll, &QTimer::timeout, [=] {
        auto *Dialog = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
        if (!Dialog)
            return;
        Poll->stop();
        Poll->deleteLater();
        if (auto *Name = Dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit")))
            Name->setText(FileName);
        else
            Dialog->selectFile(FileName);
        static_cast<QDialog *>(Dialog)->accept();
    });
    Poll->start(10);
}

// A message box would wait for a click nobody gives: its text goes to stderr instead.
inline int PrintMessageBox(const QString &Text, int, QObject *)
{
    std::fprintf(stderr, "message: %s\n", qPrintable(Text));
    return 1;
}

// The frame as the window shows it, with its settings read; message boxes go to MsgBox.
inline void ShowBenchFrame(TFraSertavo &Frame, TMsgBoxProc MsgBox = PrintMessageBox)
{
    RegisterMsgBoxProcs(MsgBox, nullptr, nullptr);
    Frame.resize(1200, 800);
    Frame.show();
    Frame.Initialize(QString());
}
