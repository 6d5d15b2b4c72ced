#include "ui/HxuCmpShell.h"

#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QMouseEvent>
#include <QUrl>

bool HxuShellOpen(const QString &Target)
{
    if (Target.isEmpty())
        return false;
    // fromUserInput would read a relative path as a host name; anchor it first.
    const QUrl Url = QDir::isAbsolutePath(Target) || QFileInfo::exists(Target)
                         ? QUrl::fromLocalFile(QFileInfo(Target).absoluteFilePath())
                         : QUrl::fromUserInput(Target);
    return Url.isValid() && QDesktopServices::openUrl(Url);
}

THxcHyperlinkLabel::THxcHyperlinkLabel(QWidget *AOwner) : QLabel(AOwner)
{
    QPalette Pal = palette();
    Pal.setColor(QPalette::WindowText, Qt::blue);
    setPalette(Pal);
    QFont F = font();
    F.setUnderline(true);
    setFont(F);
    setCursor(Qt::PointingHandCursor);
}

void THxcHyperlinkLabel::SetURL(const QString &Value)
{
    if (Value == FUrl)
        return;
    if (toolTip().isEmpty() || toolTip() == FUrl)
        setToolTip(Value);
    FUrl = Value;
}

void THxcHyperlinkLabel::Click()
{
    if (OnClick) {
        OnClick();
        return;
    }
    if (!FUrl.isEmpty())
        HxuShellOpen(FUrl); // a failed open is not the label's business to report
}

void THxcHyperlinkLabel::mousePressEvent(QMouseEvent *Event)
{
    FPressed = Event->button() == Qt::LeftButton;
    // accepted, so that the release comes back to this label and not to its parent
    Event->accept();
}

void THxcHyperlinkLabel::mouseReleaseEvent(QMouseEvent *Event)
{
    const bool WasPressed = FPressed;
    FPressed = false;
    Event->accept();
    // A click is a press and a release of the left button on the label, as a push button has it.
    if (WasPressed && Event->button() == Qt::LeftButton && rect().contains(Event->position().toPoint()))
        Click();
}
