#pragma once

#include "settings/HxuMisc.h"

#include <QColor>
#include <QString>
#include <QWidget>

// The status popup: a borderless window with a short text over the application while the program is
// busy. At most one exists; it only grows while it is shown and cannot be closed by the user.
class TFrmPopupMsg : public QWidget
{
    Q_OBJECT
public:
    // Creates the popup when there is none (owner: OwnerForm, else the main window), then shows Text.
    static void ShowMsg(const QString &Text, QWidget *OwnerForm = nullptr, TAlignment Align = taCenter);
    // Destroys the popup, if there is one.
    static void Hide();
    // The popup on display, or null.
    static TFrmPopupMsg *Instance();

    QString Text() const { return FText; }
    QColor BgColor() const { return FBgColor; }
    QColor BorderColor() const { return FBorderColor; }
    QRect GetTextRect() const;

protected:
    void paintEvent(QPaintEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    explicit TFrmPopupMsg(QWidget *owner);
    void SetMsg(const QString &Text, TAlignment Align);
    void InvalidateTextRect();

    QWidget *FOwner;
    QString FText;
    int FEmQuad = 1;
    int FTextWidth = 0;
    int FTextHeight = 0;
    TAlignment FAlign = taCenter;
    QColor FBgColor;
    QColor FBorderColor;
};
