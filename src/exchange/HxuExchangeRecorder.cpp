#include "exchange/HxuExchangeRecorder.h"

#include <QStringList>

namespace {

// Text blocks are written as YAML double-quoted text (escapes for the control characters, so that
// CR and LF survive any editor); blocks with bytes that are not printable ASCII go as hex.
bool IsPlainText(const QByteArray &Bytes)
{
    for (const char C : Bytes) {
        const quint8 B = quint8(C);
        if ((B < 0x20 && B != '\r' && B != '\n' && B != '\t') || B >= 0x7F)
            return false;
    }
    return true;
}

QString Quoted(const QByteArray &Bytes)
{
    QString Text = QStringLiteral("\"");
    for (const char C : Bytes) {
        switch (C) {
        case '\r':
            Text += QLatin1String("\\r");
            break;
        case '\n':
            Text += QLatin1String("\\n");
            break;
        case '\t':
            Text += QLatin1String("\\t");
            break;
        case '"':
            Text += QLatin1String("\\\"");
            break;
        case '\\':
            Text += QLatin1String("\\\\");
            break;
        default:
            Text += QLatin1Char(C);
        }
    }
    return Text + QLatin1Char('"');
}

QString Hex(const QByteArray &Bytes)
{
    return QString::fromLatin1(Bytes.toHex(' ').toUpper());
}

// Text with a caret or "${" would be read as an escape or a variable: hex keeps such bytes exact.
QString Value(const QByteArray &Bytes)
{
    if (IsPlainText(Bytes) && !Bytes.contains('^') && !Bytes.contains("${"))
        return Quoted(Bytes);
    return QStringLiteral("{hex: \"%1\"}").arg(Hex(Bytes));
}

} // namespace

QString RecordExchange(const std::vector<TRecordedBlock> &Blocks, const QString &Connect, int TimeoutMs)
{
    std::vector<TRecordedBlock> Joined;
    for (const TRecordedBlock &Block : Blocks) {
        if (Block.Bytes.isEmpty())
            continue;
        if (!Joined.empty() && Joined.back().Sent == Block.Sent)
            Joined.back().Bytes += Block.Bytes;
        else
            Joined.push_back(Block);
    }
    QStringList Lines;
    Lines << QStringLiteral("# Recorded session: sends as sent, expectations as received.");
    if (!Connect.isEmpty())
        Lines << QStringLiteral("connect: %1").arg(Connect);
    Lines << QStringLiteral("timeout: %1").arg(TimeoutMs) << QStringLiteral("steps:");
    for (const TRecordedBlock &Block : Joined)
        Lines << QStringLiteral("  - %1: %2")
                     .arg(Block.Sent ? QLatin1String("send") : QLatin1String("expect"), Value(Block.Bytes));
    if (Joined.empty())
        Lines << QStringLiteral("  []");
    return Lines.join(QLatin1Char('\n')) + QLatin1Char('\n');
}
