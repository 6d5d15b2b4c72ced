#pragma once

#include <QDialog>
#include <QLabel>
#include <QPixmap>
#include <QString>
#include <functional>

class QAction;
class QFrame;
class QMenu;
class QPlainTextEdit;
class QPushButton;
class QTabWidget;
class QTimer;
class THxcHyperlinkLabel;
class THxuLang;

// A label that reports clicks and double-clicks, as the about box's value labels and pictures need.
class TAboutLabel : public QLabel
{
public:
    explicit TAboutLabel(QWidget *Parent = nullptr) : QLabel(Parent) {}
    std::function<void()> OnClick;
    std::function<void()> OnDblClick;

protected:
    void mousePressEvent(QMouseEvent *Event) override;
    void mouseReleaseEvent(QMouseEvent *Event) override;
    void mouseDoubleClickEvent(QMouseEvent *Event) override;

private:
    bool FPressed = false;
};

// The product logo handed to the about box: a picture, the built-in alternative, or none.
struct TAboutLogo
{
    QPixmap Picture;
    bool BuiltIn = false;
    static TAboutLogo Alternative()
    {
        TAboutLogo Logo;
        Logo.BuiltIn = true;
        return Logo;
    }
};

// The modal about box: title and version, facts about the program file and the computer, copying
// them for support requests, and the remote-support launcher.
class TFrmAbout : public QDialog
{
    Q_OBJECT
public:
    explicit TFrmAbout(QWidget *Owner = nullptr);
    ~TFrmAbout() override;

    // Creates, fills, shows modally and frees the box.
    static int Execute(const QString &AppTitle, const QString &Version, const QString &ExtendedInfo = {},
                       const TAboutLogo &Logo = {}, const QString &Info1 = {}, const QString &Info2 = {});
    // Everything Execute does before the box is shown.
    void Fill(const QString &AppTitle, const QString &Version, const QString &ExtendedInfo = {},
              const TAboutLogo &Logo = {}, const QString &Info1 = {}, const QString &Info2 = {});

    // The file the box describes: the running program unless another was set. Setting another file
    // (tests use a fixture of known size and CRC) forgets the CRC computed so far.
    static QString ProgramFile();
    static void SetProgramFile(const QString &FileName);
    // The 16 characters shown letter by letter after a double-click on each picture.
    static QString Greeting();

    QWidget *PnlLogo;
    TAboutLabel *ImgLogo;
    QLabel *LblEe;
    QFrame *Shape2;
    QTabWidget *PageControl;
    QWidget *TshInfo;
    QWidget *TshVersionInfo;
    QWidget *TshPcInfo;
    QWidget *TshExtInfo;
    QPushButton *BtnOK;
    QMenu *MnuExtInfo;
    QAction *MnuCopyExtInfo;
    THxuLang *siLang;

    TAboutLabel *ImgAppIcon;
    QLabel *LblAppTitle;
    TAboutLabel *Label5;
    TAboutLabel *LblVersion;
    QLabel *LblInfo1;
    QLabel *LblInfo2;
    QLabel *Label2;
    QLabel *Label3;
    QLabel *Label4;
    THxcHyperlinkLabel *LblHomepage;
    QLabel *ImgProductLogo;
    QLabel *ImgProductLogoAlt;
    QPushButton *BtnCopyInfo;
    QPushButton *BtnRemoteSupport;

    TAboutLabel *LblCapVersion2;
    TAboutLabel *LblVersion2;
    QLabel *LblExeVersion;
    TAboutLabel *LblExePath;
    QLabel *LblExeName;
    QLabel *LblExeDateTime;
    QLabel *LblExeSize;
    TAboutLabel *LblExeCrc32;
    QPushButton *BtnCopyVersionInfo;

    QLabel *LblPcName;
    QLabel *LblPcOs;
    QLabel *LblPcUser;
    QLabel *LblPcCodepage;
    TAboutLabel *LblPcTempFolder;

    QPlainTextEdit *MmoExtInfo;

protected:
    void showEvent(QShowEvent *Event) override;
    void keyPressEvent(QKeyEvent *Event) override;

private:
    void CreateControls();
    QWidget *CreateInfoPage();
    QWidget *CreateVersionInfoPage();
    QWidget *CreatePcInfoPage();
    QWidget *CreateExtInfoPage();
    void CreateTranslations();
    void ApplyTranslations();

    void FormShow();
    void FormKeyPress();
    void BtnCopyInfoClick();
    void MnuCopyExtInfoClick();
    void BtnCopyVersionInfoClick();
    void LblVersion2DblClick();
    void LblExeCrc32Click();
    void LblExePathClick();
    void LblPcTempFolderClick();
    void BtnRemoteSupportClick();
    void ImgAppIconDblClick();
    void ImgLogoDblClick();

    QString GetInfoText();
    void UpdateCrcLabel();
    void ComputeCrc();
    void ShowGreeting();
    void GreetingStep();
    void StopGreeting();

    bool FEE1 = false;
    bool FEE2 = false;
    QTimer *FGreetingTimer;
    int FGreetingStep = 0;
    bool FGreetingWaitCursor = false;
};
