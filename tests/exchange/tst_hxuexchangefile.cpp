#include "exchange/HxuChecksum.h"
#include "exchange/HxuExchangeFile.h"
#include "exchange/HxuExchangeMatcher.h"

#include <QTemporaryDir>
#include <QtTest>

class TestExchangeFile : public QObject
{
    Q_OBJECT

private slots:
    void checksumCheckValues_data();
    void checksumCheckValues();
    void checksumBytesOnTheWire();
    void matchers_data();
    void matchers();
    void regexCapturesNamedGroups();
    void readsAFullFile();
    void commandVarsOverrideFileVars();
    void flowNames_data();
    void flowNames();
    void malformed_data();
    void malformed();
    void fileSendIsRelativeToTheFile();
    void fileNotFound();
    void substitution();
};

void TestExchangeFile::checksumCheckValues_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<quint32>("check");
    // The catalogue check values: each algorithm over the nine ASCII digits "123456789".
    QTest::newRow("crc16-modbus") << "crc16-modbus" << quint32(0x4B37);
    QTest::newRow("crc16-xmodem") << "crc16-xmodem" << quint32(0x31C3);
    QTest::newRow("crc16-ccitt-false") << "crc16-ccitt-false" << quint32(0x29B1);
    QTest::newRow("crc32") << "crc32" << quint32(0xCBF43926);
    QTest::newRow("sum8") << "sum8" << quint32(0xDD);
    QTest::newRow("xor8") << "xor8" << quint32(0x31);
}

void TestExchangeFile::checksumCheckValues()
{
    QFETCH(QString, name);
    QFETCH(quint32, check);
    const auto Kind = ChecksumFromName(name);
    QVERIFY(Kind);
    QCOMPARE(ChecksumName(*Kind), name);
    QCOMPARE(ChecksumValue(*Kind, QByteArrayLiteral("123456789")), check);
}

void TestExchangeFile::checksumBytesOnTheWire()
{
    // A Modbus RTU request as devices expect it: read holding register 0 of unit 1, CRC low first.
    QCOMPARE(ChecksumBytes(TChecksumKind::ckCrc16Modbus, QByteArray::fromHex("010300000001")),
             QByteArray::fromHex("840A"));
    QCOMPARE(ChecksumBytes(TChecksumKind::ckCrc16CcittXmodem, "123456789"), QByteArray::fromHex("31C3"));
    QCOMPARE(ChecksumBytes(TChecksumKind::ckCrc32, "123456789"), QByteArray::fromHex("2639F4CB"));
    QVERIFY(!ChecksumFromName(QStringLiteral("crc16-ccitt")));
}

void TestExchangeFile::matchers_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<int>("begin");
    QTest::addColumn<int>("end");
    QTest::newRow("text found late") << 0 << "OK" << QByteArray("AT\r\nOK\r\n") << 4 << 6;
    QTest::newRow("text absent") << 0 << "OK" << QByteArray("ERROR\r\n") << -1 << -1;
    QTest::newRow("text zero byte") << 0 << "b" << QByteArray("a\0b", 3) << 2 << 3;
    QTest::newRow("regex") << 1 << "\\+(PONG|OK)\\r\\n" << QByteArray("x+PONG\r\n") << 1 << 8;
    QTest::newRow("regex high byte") << 1 << "\\xff." << QByteArray("a\xff\x01") << 1 << 3;
    QTest::newRow("hex wildcard") << 2 << "81 ?? 00 01" << QByteArray::fromHex("0012818000010000") << 2 << 6;
    QTest::newRow("hex mismatch") << 2 << "81 ?? 00 02" << QByteArray::fromHex("0012818000010000") << -1
                                  << -1;
    QTest::newRow("hex lower case") << 2 << "0a0D" << QByteArray("\n\r") << 0 << 2;
}

void TestExchangeFile::matchers()
{
    QFETCH(int, kind);
    QFETCH(QString, pattern);
    QFETCH(QByteArray, data);
    QFETCH(int, begin);
    QFETCH(int, end);
    QString Error;
    qsizetype Offset = 0;
    const TExchangeMatcher Matcher = kind == 0   ? TExchangeMatcher::Text(pattern.toLatin1())
                                     : kind == 1 ? TExchangeMatcher::Regex(pattern, Error, Offset)
                                                 : TExchangeMatcher::Hex(pattern, Error, Offset);
    QVERIFY2(Error.isEmpty(), qPrintable(Error));
    const TExchangeMatcher::TMatch Match = Matcher.Find(data);
    QCOMPARE(Match.Begin, begin);
    QCOMPARE(Match.End, end);
}

void TestExchangeFile::regexCapturesNamedGroups()
{
    QString Error;
    qsizetype Offset = 0;
    const TExchangeMatcher Matcher = TExchangeMatcher::Regex(
        QStringLiteral("\\$(?<len>\\d+)\\r\\n(?<value>[^\\r]*)\\r\\n"), Error, Offset);
    const auto Match = Matcher.Find("$5\r\nhello\r\n");
    QVERIFY(Match.Found());
    QCOMPARE(Match.Captures.at(QStringLiteral("len")), QStringLiteral("5"));
    QCOMPARE(Match.Captures.at(QStringLiteral("value")), QStringLiteral("hello"));
    // A regex that matches only when the whole value is there waits for more.
    QVERIFY(!Matcher.Find("$5\r\nhel").Found());
}

void TestExchangeFile::readsAFullFile()
{
    const QByteArray Text = R"(name: redis smoke
connect: tcp:127.0.0.1:6379
timeout: 500
line-end: crlf
vars: {key: greeting}
steps:
  - send: PING
  - expect: "+PONG"
  - send: {hex: "01 03 00 00 00 01"}
    checksum: crc16-modbus
  - expect: {regex: '\$\d+\r\n(?<value>\w+)'}
    timeout: 200
    strict: true
    on-fail: continue
  - check: ${value} == hello
  - repeat: 2
    steps:
      - wait: 10
      - set: {dtr: true}
answers:
  - when: {hex: "41 ?? 0D"}
    send: "OK^M"
    times: 3
    delay: 5
for: 1000
)";
    TExchangeFile File;
    TExchangeError Error;
    QVERIFY2(ReadExchangeText(Text, QStringLiteral("t.yaml"), {}, File, Error), qPrintable(Error.Text()));
    QCOMPARE(File.Name, QStringLiteral("redis smoke"));
    QCOMPARE(File.Connect, QStringLiteral("tcp:127.0.0.1:6379"));
    QCOMPARE(File.Steps.size(), size_t(6));
    QCOMPARE(File.Steps[0].Send.LineEnd, QByteArray("\r\n"));
    QCOMPARE(File.Steps[0].Pos.Line, 7);
    QCOMPARE(File.Steps[0].Pos.Column, 5);
    QCOMPARE(File.Steps[1].TimeoutMs, 500);
    QCOMPARE(File.Steps[2].Send.Source, TExchangeSend::ssHex);
    QVERIFY(File.Steps[2].Send.LineEnd.isEmpty());
    QCOMPARE(*File.Steps[2].Send.Checksum, TChecksumKind::ckCrc16Modbus);
    QCOMPARE(File.Steps[3].TimeoutMs, 200);
    QVERIFY(File.Steps[3].Strict);
    QVERIFY(File.Steps[3].ContinueOnFail);
    QCOMPARE(File.Steps[4].Op, QStringLiteral("=="));
    QCOMPARE(File.Steps[4].Left, QStringLiteral("${value}"));
    QCOMPARE(File.Steps[5].Steps.size(), size_t(2));
    QCOMPARE(*File.Steps[5].Steps[1].Dtr, true);
    QCOMPARE(File.Answers.size(), size_t(1));
    QCOMPARE(File.Answers[0].Times, 3);
    QCOMPARE(File.Answers[0].DelayMs, 5);
    QCOMPARE(File.Answers[0].Send.LineEnd, QByteArray("\r\n"));
    QCOMPARE(*File.ForMs, 1000);
}

void TestExchangeFile::commandVarsOverrideFileVars()
{
    TExchangeFile File;
    TExchangeError Error;
    QVERIFY(ReadExchangeText(
        "vars: {a: 1, b: 2}\nsteps: [{send: '${a}${b}${c}'}]\n", QStringLiteral("t.yaml"),
        {{QStringLiteral("b"), QStringLiteral("x")}, {QStringLiteral("c"), QStringLiteral("y")}}, File,
        Error));
    QCOMPARE(SubstituteVars(File.Steps[0].Send.Text, File.Vars), QStringLiteral("1xy"));
}

void TestExchangeFile::flowNames_data()
{
    // The step's names, and the spellings a connect address takes, come to the same setting.
    QTest::addColumn<QByteArray>("written");
    QTest::addColumn<QString>("flow");
    QTest::newRow("rts-cts") << QByteArray("rts-cts") << "rts-cts";
    QTest::newRow("RTS/CTS") << QByteArray("RTS/CTS") << "rts-cts";
    QTest::newRow("rts") << QByteArray("rts") << "rts-cts";
    QTest::newRow("xon-xoff") << QByteArray("xon-xoff") << "xon-xoff";
    QTest::newRow("xon/xoff") << QByteArray("xon/xoff") << "xon-xoff";
    QTest::newRow("xon") << QByteArray("xon") << "xon-xoff";
    QTest::newRow("none") << QByteArray("None") << "none";
}

void TestExchangeFile::flowNames()
{
    QFETCH(QByteArray, written);
    QFETCH(QString, flow);
    TExchangeFile File;
    TExchangeError Error;
    QVERIFY2(
        ReadExchangeText("steps:\n  - flow: " + written + "\n", QStringLiteral("t.yaml"), {}, File, Error),
        qPrintable(Error.Text()));
    QCOMPARE(File.Steps[0].Action, TExchangeStep::saFlow);
    QCOMPARE(File.Steps[0].Flow, flow);
}

void TestExchangeFile::malformed_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QString>("message");
    QTest::newRow("empty") << QByteArray("") << "t.yaml:1:1: the file is empty: it needs steps: or answers:";
    QTest::newRow("not yaml") << QByteArray("steps: [send: a\n")
                              << "t.yaml:2:1: not a valid YAML file: end of sequence flow not found";
    QTest::newRow("unknown top key") << QByteArray("steps: []\nstepz: []\n")
                                     << "t.yaml:2:1: unknown key 'stepz' in the file (known: name, connect, "
                                        "vars, timeout, line-end, on-fail, steps, answers, for)";
    QTest::newRow("unknown step key")
        << QByteArray("steps:\n  - sned: PING\n")
        << "t.yaml:2:5: unknown key 'sned' in a step (known: send, expect, wait, set, break, flow, check, "
           "repeat, name, on-fail, timeout, strict, checksum, line-end, steps)";
    QTest::newRow("two actions") << QByteArray("steps:\n  - send: a\n    expect: b\n")
                                 << "t.yaml:3:13: a step does one thing: it has both send and expect";
    QTest::newRow("timeout type")
        << QByteArray("timeout: soon\nsteps: []\n")
        << "t.yaml:1:10: timeout: expected a whole number of milliseconds from 0 to 86400000, found 'soon'";
    QTest::newRow("strict type") << QByteArray("steps:\n  - expect: OK\n    strict: [1]\n")
                                 << "t.yaml:3:13: strict: expected true or false, found a list";
    QTest::newRow("modifier of another action") << QByteArray("steps:\n  - send: a\n    timeout: 5\n")
                                                << "t.yaml:3:14: timeout does not go with send";
    QTest::newRow("flow name") << QByteArray("steps:\n  - flow: maybe\n")
                               << "t.yaml:2:11: flow: expected none, rts-cts or xon-xoff, found 'maybe'";
    QTest::newRow("bad regex") << QByteArray("steps:\n  - expect: {regex: 'a(b'}\n")
                               << "t.yaml:2:25: bad regex: missing closing parenthesis";
    QTest::newRow("missing variable")
        << QByteArray("steps:\n  - send: 'GET ${key}'\n")
        << "t.yaml:2:16: missing variable 'key': not in vars:, --var or a capture";
    QTest::newRow("bad hex send") << QByteArray("steps:\n  - send: {hex: '01 0G'}\n")
                                  << "t.yaml:2:21: hex: '0G' is not a pair of hex digits";
    QTest::newRow("odd hex expect") << QByteArray("steps:\n  - expect: {hex: 01 0}\n")
                                    << "t.yaml:2:22: hex: '0' is not a pair of hex digits";
    QTest::newRow("wildcard in a send") << QByteArray("steps:\n  - send: {hex: '01 ??'}\n")
                                        << "t.yaml:2:21: hex: '??' is not a pair of hex digits";
    QTest::newRow("bad checksum name") << QByteArray("steps:\n  - send: a\n    checksum: crc16-ccitt\n")
                                       << "t.yaml:3:15: checksum: unknown name 'crc16-ccitt' (known: "
                                          "crc16-modbus, crc16-xmodem, crc16-ccitt-false, crc32, sum8, xor8)";
    QTest::newRow("duplicate key") << QByteArray("steps:\n  - send: a\n    send: b\n")
                                   << "t.yaml:3:5: key 'send' is given twice in a step";
    QTest::newRow("repeat without steps") << QByteArray("steps:\n  - repeat: 3\n")
                                          << "t.yaml:2:5: repeat needs steps: with the steps to repeat";
    QTest::newRow("check without operator") << QByteArray("vars: {a: 1}\nsteps:\n  - check: ${a}=1\n")
                                            << "t.yaml:3:12: check: expected 'LEFT OP RIGHT' with OP one of "
                                               "== != <= >= < >, with blanks around it";
    QTest::newRow("answer without send")
        << QByteArray("answers:\n  - when: AT\n") << "t.yaml:2:5: an answer needs when: and send:";
    QTest::newRow("on-fail value") << QByteArray("on-fail: retry\nsteps: []\n")
                                   << "t.yaml:1:10: on-fail: expected stop or continue, found 'retry'";
    QTest::newRow("steps not a list")
        << QByteArray("steps: PING\n") << "t.yaml:1:8: steps: expected a list of steps, found 'PING'";
    QTest::newRow("no work") << QByteArray("connect: tcp:h:1\n")
                             << "t.yaml:1:1: the file has neither steps: nor answers:";
    QTest::newRow("line-end value") << QByteArray("line-end: \\r\nsteps: []\n")
                                    << "t.yaml:1:11: line-end: expected none, cr, lf or crlf, found '\\r'";
    QTest::newRow("file send missing")
        << QByteArray("steps:\n  - send: {file: nothere.bin}\n")
        << "t.yaml:2:18: send: file '" + QDir::current().absoluteFilePath("nothere.bin") + "' does not exist";
}

void TestExchangeFile::malformed()
{
    QFETCH(QByteArray, text);
    QFETCH(QString, message);
    TExchangeFile File;
    TExchangeError Error;
    QVERIFY(!ReadExchangeText(text, QStringLiteral("t.yaml"), {}, File, Error));
    QCOMPARE(Error.Text(), message);
    QVERIFY(File.Steps.empty());
}

void TestExchangeFile::fileSendIsRelativeToTheFile()
{
    QTemporaryDir Dir;
    QVERIFY(Dir.isValid());
    QDir(Dir.path()).mkdir(QStringLiteral("data"));
    QFile Payload(Dir.filePath(QStringLiteral("data/p.bin")));
    QVERIFY(Payload.open(QIODevice::WriteOnly));
    Payload.write(QByteArray("\x00\x01\xff", 3));
    Payload.close();
    QFile Test(Dir.filePath(QStringLiteral("t.yaml")));
    QVERIFY(Test.open(QIODevice::WriteOnly));
    Test.write("line-end: crlf\nsteps:\n  - send: {file: data/p.bin}\n  - send: {file: data}\n");
    Test.close();
    TExchangeFile File;
    TExchangeError Error;
    // A folder is no file to send: refused at its place, nothing read.
    QVERIFY(!ReadExchangeFile(Test.fileName(), {}, File, Error));
    QCOMPARE(Error.Pos.Line, 4);
    QVERIFY2(Error.Message.endsWith(QLatin1String("data' is not a regular file")), qPrintable(Error.Message));
    QVERIFY(Test.open(QIODevice::WriteOnly | QIODevice::Truncate));
    Test.write("line-end: crlf\nsteps:\n  - send: {file: data/p.bin}\n");
    Test.close();
    QVERIFY2(ReadExchangeFile(Test.fileName(), {}, File, Error), qPrintable(Error.Text()));
    QCOMPARE(File.Steps[0].Send.FileBytes, QByteArray("\x00\x01\xff", 3));
    // A file's bytes go as they are: no line end.
    QVERIFY(File.Steps[0].Send.LineEnd.isEmpty());
}

void TestExchangeFile::fileNotFound()
{
    TExchangeFile File;
    TExchangeError Error;
    QVERIFY(!ReadExchangeFile(QStringLiteral("/nonexistent/x.yaml"), {}, File, Error));
    QCOMPARE(Error.Text(), QStringLiteral("/nonexistent/x.yaml: file not found"));
}

void TestExchangeFile::substitution()
{
    const TExchangeVars Vars{{QStringLiteral("a"), QStringLiteral("${b}")},
                             {QStringLiteral("b"), QStringLiteral("2")}};
    QString Missing;
    // A value is never read as a reference again.
    QCOMPARE(SubstituteVars(QStringLiteral("x${a}y${zz}${b}"), Vars, &Missing),
             QStringLiteral("x${b}y${zz}2"));
    QCOMPARE(Missing, QStringLiteral("zz"));
}

QTEST_GUILESS_MAIN(TestExchangeFile)
#include "tst_hxuexchangefile.moc"
