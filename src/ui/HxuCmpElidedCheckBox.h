#pragma once

#include <QCheckBox>

// A check box whose caption gives way: in a layout it may be narrower than its caption, which
// is then cut with an ellipsis at the right. Its size hint stays the whole caption, so that the
// caption is shown whole wherever there is room.
class THxcElidedCheckBox : public QCheckBox
{
    Q_OBJECT
public:
    explicit THxcElidedCheckBox(const QString &Caption, QWidget *Parent = nullptr);

    // The least width: the box and this many characters of the caption.
    void SetMinimumChars(int Chars);
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *Event) override;

private:
    int FMinimumChars = 6;
};
