#include "ui/HxuCmpStandard.h"

#include <QKeyEvent>
#include <QValidator>
#include <limits>

// Enforces MaxLength on what the user types or pastes without ever shortening a text that was already
// there (a program may set a longer one, and deleting from it must stay possible).
class THxcIntEditLimit : public QValidator
{
public:
    explicit THxcIntEditLimit(THxcIntEdit *edit) : QValidator(edit), FEdit(edit) {}
    State validate(QString &input, int &) const override
    {
        if (input.size() <= FEdit->FMaxLength || input.size() <= FEdit->FLastText.size())
            return Acceptable;
        return Invalid;
    }

private:
    THxcIntEdit *FEdit;
};

namespace {

// Reads a hexadecimal text of at most `bits` bits as unsigned; false for anything else.
bool ParseHex(const QString &text, int bits, quint64 &value)
{
    if (text.isEmpty())
        return false;
    value = 0;
    for (const QChar c : text) {
        int digit;
        if (c >= u'0' && c <= u'9')
            digit = c.unicode() - '0';
        else if (c >= u'A' && c <= u'F')
            digit = c.unicode() - 'A' + 10;
        else if (c >= u'a' && c <= u'f')
            digit = c.unicode() - 'a' + 10;
        else
            return false;
        if (value >> (bits - 4))
            return false;
        value = (value << 4) | quint64(digit);
    }
    return true;
}

} // namespace

THxcIntEdit::THxcIntEdit(QWidget *AOwner) : QLineEdit(AOwner)
{
    setValidator(new THxcIntEditLimit(this));
    connect(this, &QLineEdit::textChanged, this, [this](const QString &text) { FLastText = text; });
}

void THxcIntEdit::SetEmptyOnZero(bool value)
{
    FEmptyOnZero = value;
    if (AsInt64() == 0)
        setText(value ? QString() : QStringLiteral("0"));
}

void THxcIntEdit::SetNegativeAllowed(bool value)
{
    FNegativeAllowed = value;
    const qint64 v = AsInt64();
    // The absolute value of the smallest number does not exist; like a wrap-around it stays negative
    // and so shows as an empty field.
    if (!value && v < 0)
        SetAsInt64(v == std::numeric_limits<qint64>::min() ? v : -v);
}

void THxcIntEdit::SetHexadecimal(bool value)
{
    if (value == FHexadecimal)
        return;
    const qint64 v = AsInt64();
    FHexadecimal = value;
    if (value)
        SetMaxLength(FHexDigits);
    SetAsInt64(v);
}

void THxcIntEdit::SetHexDigits(int value)
{
    if (value == FHexDigits || value < 1 || value > 16)
        return;
    FHexDigits = value;
    if (FHexadecimal) {
        SetMaxLength(value);
        SetAsInt64(AsInt64());
    }
}

void THxcIntEdit::SetMaxLength(int value)
{
    FMaxLength = qMax(0, value);
}

qint32 THxcIntEdit::AsInteger() const
{
    const QString t = text().trimmed();
    if (FHexadecimal) {
        quint64 v = 0;
        return ParseHex(t, 32, v) ? qint32(quint32(v)) : 0;
    }
    bool ok = false;
    const qint32 v = t.toInt(&ok);
    return ok ? v : 0;
}

qint64 THxcIntEdit::AsInt64() const
{
    const QString t = text().trimmed();
    if (FHexadecimal) {
        quint64 v = 0;
        return ParseHex(t, 64, v) ? qint64(v) : 0;
    }
    bool ok = false;
    const qint64 v = t.toLongLong(&ok);
    return ok ? v : 0;
}

QString THxcIntEdit::FormatValue(qint64 value, int hexWidth) const
{
    if ((value == 0 && FEmptyOnZero) || (value < 0 && !FNegativeAllowed))
        return QString();
    if (!FHexadecimal)
        return QString::number(value);
    const quint64 bits = hexWidth == 8 ? quint64(quint32(qint32(value))) : quint64(value);
    return QString::number(bits, 16).toUpper().rightJustified(FHexDigits, QLatin1Char('0'));
}

void THxcIntEdit::SetAsInteger(qint32 value)
{
    setText(FormatValue(value, 8));
}

void THxcIntEdit::SetAsInt64(qint64 value)
{
    setText(FormatValue(value, 16));
}

bool THxcIntEdit::AcceptsChar(QChar c) const
{
    if (c.unicode() < 32)
        return true;
    if (c >= u'0' && c <= u'9')
        return true;
    if (FHexadecimal && c >= u'A' && c <= u'F')
        return true;
    if (c != u'-' || !FNegativeAllowed)
        return false;
    const QString t = text();
    const int start = hasSelectedText() ? selectionStart() : cursorPosition();
    if (start != 0)
        return false;
    const QChar guard = hasSelectedText() ? t.at(selectionEnd() - 1) : (t.isEmpty() ? QChar() : t.at(0));
    return guard != u'-';
}

void THxcIntEdit::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Up || event->key() == Qt::Key_Down) {
        QLineEdit::keyPressEvent(event);
        const bool accepted = event->isAccepted();
        // Unsigned arithmetic: stepping past the ends wraps instead of overflowing.
        const quint64 v = quint64(AsInt64());
        SetAsInt64(qint64(event->key() == Qt::Key_Up ? v + 1 : v - 1));
        event->setAccepted(accepted);
        return;
    }
    // Shortcuts (Ctrl+V, Ctrl+C ...) are the control characters of a typed key, and editing keys
    // (Delete, which X11 sends with the character 127, Home, the keypad's Delete) type nothing:
    // neither is filtered.
    const bool shortcut = event->modifiers() & (Qt::ControlModifier | Qt::MetaModifier);
    const bool editingKey = event->key() >= Qt::Key_Escape && event->key() != Qt::Key_unknown;
    QString typed = event->text();
    if (shortcut || editingKey || typed.isEmpty()) {
        QLineEdit::keyPressEvent(event);
        return;
    }
    if (FHexadecimal)
        typed = typed.toUpper();
    for (const QChar c : std::as_const(typed))
        if (c.unicode() > 255 || !AcceptsChar(c)) {
            event->accept();
            return;
        }
    if (typed == event->text()) {
        QLineEdit::keyPressEvent(event);
        return;
    }
    QKeyEvent upper(event->type(), event->key(), event->modifiers(), typed, event->isAutoRepeat(),
                    ushort(event->count()));
    QLineEdit::keyPressEvent(&upper);
    event->setAccepted(upper.isAccepted());
}
