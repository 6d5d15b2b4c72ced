#pragma once

#include <QLabel>
#include <QString>
#include <functional>

class QMouseEvent;

// Opens a web address, file or folder with the user's default program, as the shell's "open"
// verb does. Plain paths become file addresses; texts like "www.example.com" become http ones.
// Returns whether the desktop accepted the request.
bool HxuShellOpen(const QString &Target);

// A label that looks and acts like a web link: blue, underlined, hand cursor; a click opens URL.
class THxcHyperlinkLabel : public QLabel
{
    Q_OBJECT
    Q_PROPERTY(QString URL READ URL WRITE SetURL)

public:
    explicit THxcHyperlinkLabel(QWidget *AOwner = nullptr);

    QString URL() const { return FUrl; }
    // The tool tip follows the address for as long as nobody gave it a text of its own.
    void SetURL(const QString &Value);

    // When assigned, a click runs only this handler and the address is not opened.
    std::function<void()> OnClick;

    virtual void Click();

protected:
    void mousePressEvent(QMouseEvent *Event) override;
    void mouseReleaseEvent(QMouseEvent *Event) override;

private:
    QString FUrl;
    bool FPressed = false;
};
