#pragma once

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>

class QLineEdit;

// How a single-line text was turned into bytes when it was sent.
enum TSendMode
{
    smPlain,
    smCaret,
    smHex
};

struct TSendHistoryEntry
{
    QString Text;
    TSendMode Mode = smPlain;
    bool operator==(const TSendHistoryEntry &Other) const = default;
};

// The last texts sent from a single-line field, newest first, each with its mode. A text sent again
// in the same mode moves to the front instead of being listed twice.
//
// In the field, Up walks to older entries and Down back to newer ones; walking down past the newest,
// or Esc, brings back what was typed before the walk began, with the mode it had then.
class TSendHistory : public QObject
{
    Q_OBJECT
public:
    static constexpr int MaxEntries = 50;

    using TModeReader = std::function<TSendMode()>;
    using TModeWriter = std::function<void(TSendMode)>;

    TSendHistory(QLineEdit *Edit, TModeReader ReadMode, TModeWriter WriteMode, QObject *Parent = nullptr);

    const QList<TSendHistoryEntry> &Entries() const { return FEntries; }
    // Records a sent text; an empty text is not worth recalling.
    void Add(const QString &Text, TSendMode Mode);

    // One line per entry: the mode's letter, then the text with backslash, CR and LF escaped, so
    // that any text survives a store that keeps lists as lines.
    QStringList ToLines() const;
    void FromLines(const QStringList &Lines);

protected:
    bool eventFilter(QObject *Watched, QEvent *Event) override;

private:
    void Step(int Delta);
    void Show(int Index);

    QLineEdit *FEdit;
    TModeReader FReadMode;
    TModeWriter FWriteMode;
    QList<TSendHistoryEntry> FEntries;
    // -1 while the field shows what the user typed.
    int FIndex = -1;
    TSendHistoryEntry FDraft;
    // The field's text as the walk last left it: an edit by the user ends the walk.
    QString FShown;
};
