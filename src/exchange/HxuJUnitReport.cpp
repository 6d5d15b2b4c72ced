#include "exchange/HxuJUnitReport.h"

#include <QFileInfo>
#include <QXmlStreamWriter>

namespace {

// XML 1.0 has no form for most control characters, not even as references.
QString XmlSafe(const QString &Text)
{
    QString Safe = Text;
    for (QChar &C : Safe) {
        if (C.unicode() < 0x20 && C != QLatin1Char('\t') && C != QLatin1Char('\n') && C != QLatin1Char('\r'))
            C = QChar(0xFFFD);
        else if (C.unicode() == 0xFFFE || C.unicode() == 0xFFFF)
            C = QChar(0xFFFD);
    }
    return Safe;
}

QString Seconds(qint64 Us)
{
    return QString::number(double(Us) / 1e6, 'f', 6);
}

} // namespace

QByteArray JUnitReport(const TExchangeFile &File, const std::vector<TExchangeRunner::TStepReport> &Reports)
{
    qint64 Total = 0;
    int Failures = 0;
    int Skipped = 0;
    for (const auto &Report : Reports) {
        Total += Report.Us;
        Failures += Report.Passed || Report.Skipped ? 0 : 1;
        Skipped += Report.Skipped ? 1 : 0;
    }
    const QString Suite = XmlSafe(File.Name.isEmpty() ? QFileInfo(File.Path).completeBaseName() : File.Name);
    QByteArray Xml;
    QXmlStreamWriter Writer(&Xml);
    Writer.setAutoFormatting(true);
    Writer.writeStartDocument();
    Writer.writeStartElement(QStringLiteral("testsuites"));
    Writer.writeAttribute(QStringLiteral("tests"), QString::number(Reports.size()));
    Writer.writeAttribute(QStringLiteral("failures"), QString::number(Failures));
    Writer.writeAttribute(QStringLiteral("time"), Seconds(Total));
    Writer.writeStartElement(QStringLiteral("testsuite"));
    Writer.writeAttribute(QStringLiteral("name"), Suite);
    Writer.writeAttribute(QStringLiteral("tests"), QString::number(Reports.size()));
    Writer.writeAttribute(QStringLiteral("failures"), QString::number(Failures));
    Writer.writeAttribute(QStringLiteral("errors"), QStringLiteral("0"));
    Writer.writeAttribute(QStringLiteral("skipped"), QString::number(Skipped));
    Writer.writeAttribute(QStringLiteral("time"), Seconds(Total));
    for (const auto &Report : Reports) {
        Writer.writeStartElement(QStringLiteral("testcase"));
        Writer.writeAttribute(QStringLiteral("classname"), Suite);
        Writer.writeAttribute(QStringLiteral("name"), XmlSafe(Report.Id + QLatin1Char(' ') + Report.Name));
        Writer.writeAttribute(QStringLiteral("time"), Seconds(Report.Us));
        if (Report.Skipped) {
            Writer.writeStartElement(QStringLiteral("skipped"));
            Writer.writeAttribute(QStringLiteral("message"), XmlSafe(Report.Message));
            Writer.writeEndElement();
        } else if (!Report.Passed) {
            Writer.writeStartElement(QStringLiteral("failure"));
            Writer.writeAttribute(QStringLiteral("message"), XmlSafe(Report.Message));
            Writer.writeCharacters(XmlSafe(QStringLiteral("%1:%2:%3: %4\nreceived instead: '%5'")
                                               .arg(File.Path)
                                               .arg(Report.Pos.Line)
                                               .arg(Report.Pos.Column)
                                               .arg(Report.Message, ReadableBytes(Report.Received))));
            Writer.writeEndElement();
        }
        Writer.writeEndElement();
    }
    Writer.writeEndElement();
    Writer.writeEndElement();
    Writer.writeEndDocument();
    return Xml;
}
