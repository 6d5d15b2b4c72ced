#pragma once

#include <QLineEdit>
#include <QString>

class QKeyEvent;

// A single-line edit for whole numbers, decimal or hexadecimal (without prefix). The text is the only
// storage of the value; anything unreadable counts as 0.
class THxcIntEdit : public QLineEdit
{
    Q_OBJECT
public:
    explicit THxcIntEdit(QWidget *AOwner = nullptr);

    bool EmptyOnZero() const { return FEmptyOnZero; }
    void SetEmptyOnZero(bool value);
    bool NegativeAllowed() const { return FNegativeAllowed; }
    void SetNegativeAllowed(bool value);
    bool Hexadecimal() const { return FHexadecimal; }
    void SetHexadecimal(bool value);
    int HexDigits() const { return FHexDigits; }
    void SetHexDigits(int value);

    // The number of characters the user can type or paste. Text set by the program is never cut, so
    // this deliberately shadows QLineEdit's own limit, which would truncate setText().
    int MaxLength() const { return FMaxLength; }
    void SetMaxLength(int value);

    qint32 AsInteger() const;
    void SetAsInteger(qint32 value);
    qint64 AsInt64() const;
    void SetAsInt64(qint64 value);

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    friend class THxcIntEditLimit;
    bool AcceptsChar(QChar c) const;
    QString FormatValue(qint64 value, int hexWidth) const;

    bool FEmptyOnZero = true;
    bool FNegativeAllowed = false;
    bool FHexadecimal = false;
    int FHexDigits = 2;
    int FMaxLength = 8;
    QString FLastText;
};
