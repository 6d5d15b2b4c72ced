#pragma once

#include <QWidget>

class QFrame;
class QLabel;
class QStackedWidget;
class QToolButton;
class TFraSertavo;
class TPnlBridge;

// The program's only main window: a white header with the product name and the logo, and the
// tester frame below it.
class TFrmMain : public QWidget
{
    Q_OBJECT
public:
    explicit TFrmMain(QWidget *Parent = nullptr);

    QWidget *Panel1;
    QLabel *Label1;
    QLabel *ImgLogo;
    QFrame *Bevel1;
    TFraSertavo *FraSertavo;
    // Bridge mode: the working area shows the bridge part instead of the tester frame. Both stay
    // alive; only one of them may hold connections at a time.
    QToolButton *BtnBridgeMode;
    QStackedWidget *StkWork;
    TPnlBridge *PnlBridge;

signals:
    // The product name or the logo was clicked; the about box opens right after.
    void ImgLogoClicked();

protected:
    void showEvent(QShowEvent *Event) override;
    void hideEvent(QHideEvent *Event) override;
    bool eventFilter(QObject *Watched, QEvent *Event) override;

private:
    void FormShow();
    void FormHide();
    void ApplyFirstStartSize();
    void RestoreSplitter();
    void ImgLogoClick();
    void ShowBridgeMode(bool Bridge);

    bool FShown = false;
};

// Program-wide texts of the shell.
extern const char AppTitle[];
extern const char AppVersionText[];
extern const char SettingsProfilePath[];

// The 120 x 23 logo picture, drawn by the program at the given pixel density.
QPixmap DrawLogoPixmap(qreal DevicePixelRatio = 1);

// The application icon in every size the build drew from its SVG; the window, the task bar and the
// about box show it once it is the application's window icon.
QIcon AppIcon();
// Name of the desktop entry (without ".desktop"), which desktops use to match the window to it.
extern const char AppDesktopId[];
