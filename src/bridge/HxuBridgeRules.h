#pragma once

#include "bridge/HxuBridgeLog.h"

#include <QByteArray>
#include <QList>
#include <QRandomGenerator>
#include <QString>
#include <QStringList>

// One fault-injection rule of one direction, written DIR:KIND=VALUE:
//   a2b:delay=MS           every block of the direction waits MS milliseconds
//   a2b:drop=P[@SEED]      a block is dropped with probability P (0..1); SEED repeats a run
//   a2b:replace=FROM/TO    each FROM in a block becomes TO
//   a2b:inject=AFTER/BYTES BYTES are inserted after each AFTER in a block
// Byte strings take the escapes \r \n \t \0 \\ \/ and \xHH. A pattern is looked for within one
// block: a match split between two reads is not seen.
struct TBridgeRule
{
    enum TKind
    {
        rkDelay,
        rkDrop,
        rkReplace,
        rkInject
    };
    TBridgeDirection Direction = TBridgeDirection::AtoB;
    TKind Kind = rkDelay;
    int DelayMs = 0;
    double Probability = 0;
    bool HasSeed = false;
    quint32 Seed = 0;
    QByteArray Pattern;
    QByteArray Bytes;

    // As the log names it: "replace \"OK\" with \"ERROR\"".
    QString Text() const;
};

// Reads Text strictly. An empty result means it was accepted; otherwise a message for the user.
QString ParseBridgeRule(const QString &Text, TBridgeRule &Rule);
// The escapes of the rule syntax; false on a bad escape.
bool DecodeRuleBytes(const QString &Text, QByteArray &Bytes);

// The rules of one direction, applied to each block in the order they were given. Every rule that
// changes a block says so in Events.
class TBridgeRules
{
public:
    void Add(const TBridgeRule &Rule);
    bool IsEmpty() const { return FRules.isEmpty(); }
    // The sum of the delay rules.
    int DelayMs() const;
    const QList<TBridgeRule> &Rules() const { return FRules; }

    // The block as it goes on; empty when a rule dropped it.
    QByteArray Apply(const QByteArray &Block, QStringList &Events);

private:
    struct TState
    {
        QRandomGenerator Random;
    };
    QList<TBridgeRule> FRules;
    QList<TState> FStates;
};
