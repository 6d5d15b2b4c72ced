#pragma once

#include <QObject>

class QSocketNotifier;

// SIGTERM, SIGHUP and SIGINT (log-out, kill, Ctrl+C in the starting terminal) turned into a
// signal of the event loop, so that the program can end as if its window were closed. The
// handler only writes the number into a pipe; everything else runs on the UI thread. After the
// first of them the default actions are back: a second one ends a program that hangs on the way.
class TTerminationSignals : public QObject
{
    Q_OBJECT
public:
    // At most one at a time in a program; a second one watches nothing.
    explicit TTerminationSignals(QObject *Parent = nullptr);
    ~TTerminationSignals() override;

    bool Watching() const { return FNotifier != nullptr; }

signals:
    void Received(int Signal);

private:
    void Drain();

    QSocketNotifier *FNotifier = nullptr;
};
