/*
 * Lets the check box shrink below its caption. Its minimum width is the whole size hint less the
 * caption's width beyond its first FMinimumChars characters plus an ellipsis. When the box is
 * narrower than its size hint, it draws the caption elided to the room the style gives it.
 */
#include "ui/HxuCmpElidedCheckBox.h"

#include <QStyleOptionButton>
#include <QStylePainter>

THxcElidedCheckBox::THxcElidedCheckBox(const QString &Caption, QWidget *Parent) : QCheckBox(Caption, Parent)
{
    QSizePolicy Policy = sizePolicy();
    Policy.setHorizontalPolicy(QSizePolicy::Preferred);
    setSizePolicy(Policy);
}

void THxcElidedCheckBox::SetMinimumChars(int Chars)
{
    // At least one character is always kept.
    FMinimumChars = qMax(Chars, 1);
    updateGeometry();
}

QSize THxcElidedCheckBox::minimumSizeHint() const
{
    const QSize Whole = sizeHint();
    const QFontMetrics Metrics = fontMetrics();
    // the caption's width replaced by that of the first characters and the ellipsis
    const QString Shown = QString(text()).remove(QLatin1Char('&'));
    // For "&Verbose output" with 6 characters, Cut is the width of "Verbose output" less that of
    // "Verbos…". For a caption shorter than that, Cut is negative, and qMax keeps the whole width.
    const int Cut = Metrics.horizontalAdvance(Shown) -
                    Metrics.horizontalAdvance(Shown.left(FMinimumChars) + QChar(0x2026));
    return QSize(Whole.width() - qMax(Cut, 0), Whole.height());
}

void THxcElidedCheckBox::paintEvent(QPaintEvent *Event)
{
    // At full width the base class paints unchanged.
    if (width() >= sizeHint().width()) {
        QCheckBox::paintEvent(Event);
        return;
    }
    QStylePainter Painter(this);
    QStyleOptionButton Option;
    initStyleOption(&Option);
    const QRect Caption = style()->subElementRect(QStyle::SE_CheckBoxContents, &Option, this);
    // the style draws the caption with its accelerator underlined; the ellipsis keeps the '&'
    Option.text = fontMetrics().elidedText(text(), Qt::ElideRight, Caption.width(), Qt::TextShowMnemonic);
    Painter.drawControl(QStyle::CE_CheckBox, Option);
}
