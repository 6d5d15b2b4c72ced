#pragma once

#include <QByteArray>
#include <QString>

#include <vector>

// A session turned into an exchange file that replays it: every sent block becomes a send step,
// every received block an expect step. Blocks that come in a row in one direction are joined,
// since how a peer's answer was cut into reads is chance.
struct TRecordedBlock
{
    bool Sent = false;
    QByteArray Bytes;
};

// The file's text. Connect (KIND:ADDRESS) is written when given; TimeoutMs is the expectations'
// default.
QString RecordExchange(const std::vector<TRecordedBlock> &Blocks, const QString &Connect = QString(),
                       int TimeoutMs = 1000);
