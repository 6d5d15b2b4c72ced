// A search over a full receive view: 64 MB of 80-character lines with the only hit in the last
// one. Prints the time to that hit and the longest the event loop waited meanwhile (a 1 ms timer
// measures the gaps), for a search that tells capitals apart, one that does not, and one that
// finds nothing and so reads the whole view. Writes the view's bytes to the file given, for the
// reference run of the script.
#include "tester/HxuFindBar.h"
#include "tester/HxuLineView.h"
#include "tester/HxuRecvStore.h"
#include "tester/HxuTextFinder.h"

#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QLineEdit>
#include <QTimer>
#include <QVBoxLayout>

#include <cstdio>

namespace {

QByteArray FullView(qint64 Size)
{
    QByteArray Line(78, 'x');
    for (int i = 0; i < Line.size(); i += 13)
        Line.replace(i, 6, "abcdef");
    Line += "\r\n";
    QByteArray Bytes;
    Bytes.reserve(Size);
    while (Bytes.size() + Line.size() * 2 <= Size)
        Bytes += Line;
    Bytes += "the Needle is here at the very end of the view ";
    Bytes += QByteArray(Size - Bytes.size() - 2, 'x');
    Bytes += "\r\n";
    return Bytes;
}

struct TRun
{
    double Seconds = 0;
    qint64 WorstStallMs = 0;
    bool Found = false;
};

TRun Search(THxcFindBar &Bar, const QString &Needle, bool CaseSensitive)
{
    Bar.View()->ScrollToEnd();
    Bar.ChkFindCase->setChecked(CaseSensitive);
    Bar.EdtFind->setText(Needle);
    TRun Run;
    QEventLoop Loop;
    QElapsedTimer Gap;
    QTimer Ticker;
    Ticker.setTimerType(Qt::PreciseTimer);
    Ticker.setInterval(1);
    QObject::connect(&Ticker, &QTimer::timeout,
                     [&] { Run.WorstStallMs = qMax(Run.WorstStallMs, Gap.restart()); });
    const auto Done = [&] { QTimer::singleShot(0, &Loop, &QEventLoop::quit); };
    QObject::connect(Bar.Finder(), &TTextFinder::found, &Loop, [&] {
        Run.Found = true;
        Done();
    });
    QObject::connect(Bar.Finder(), &TTextFinder::notFound, &Loop, Done);
    QElapsedTimer Clock;
    Clock.start();
    Gap.start();
    Ticker.start();
    // the first slice runs within this call, as a key press in the bar runs it
    Bar.FindNext();
    Run.WorstStallMs = qMax(Run.WorstStallMs, Gap.restart());
    if (Bar.Searching())
        Loop.exec();
    Run.Seconds = Clock.nsecsElapsed() / 1e9;
    return Run;
}

} // namespace

int main(int argc, char **argv)
{
    QApplication App(argc, argv);
    const QString Out = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QString();
    TRecvStore Store;
    const QByteArray Bytes = FullView(TRecvStore::DefaultCap);
    Store.Append(Bytes);
    if (!Out.isEmpty()) {
        QFile File(Out);
        if (!File.open(QIODevice::WriteOnly) || File.write(Bytes) != Bytes.size())
            return 1;
    }
    QWidget Window;
    auto *View = new THxcLineView(&Window);
    View->SetSource(&Store);
    auto *Bar = new THxcFindBar(View, &Window);
    auto *Box = new QVBoxLayout(&Window);
    Box->addWidget(View);
    Box->addWidget(Bar);
    Window.resize(800, 600);
    Window.show();
    QApplication::processEvents();
    std::printf("receive view: %.1f MB in %lld lines, dropped %lld bytes\n", Store.Bytes().size() / 1048576.0,
                qlonglong(Store.ViewLineCount()), qlonglong(Store.DroppedBytes()));
    const struct
    {
        const char *Name;
        QString Needle;
        bool Case;
    } Cases[] = {
        {"hit in the last line, capitals told apart", QStringLiteral("Needle"), true},
        {"hit in the last line, capitals not told apart", QStringLiteral("needle"), false},
        {"no hit, the whole view read", QStringLiteral("nowhere"), false},
    };
    for (const auto &Case : Cases) {
        const TRun Run = Search(*Bar, Case.Needle, Case.Case);
        std::printf("find bar, %-46s %6.3f s  worst event-loop stall %3lld ms  %s\n", Case.Name, Run.Seconds,
                    qlonglong(Run.WorstStallMs), Run.Found ? "found" : "not found");
    }
    return 0;
}
