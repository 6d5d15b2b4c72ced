#pragma once

#include <QList>
#include <QObject>
#include <QString>

namespace TestCommon {

// Stands in for the program's message box in tests: a modal dialog would stop the test.
struct TShownMessage
{
    QString Text;
    int Flags = 0;
};

inline QList<TShownMessage> ShownMessages;

inline int RecordMsgBox(const QString &Text, int Flags, QObject *)
{
    ShownMessages.append({Text, Flags});
    return 1;
}

} // namespace TestCommon
