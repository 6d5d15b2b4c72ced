#pragma once

#include <QDialog>
#include <QFlags>
#include <QFont>
#include <QString>

class QCheckBox;
class QFontMetrics;
class QLabel;
class QMenu;
class QAction;
class QPushButton;
class QScrollArea;
class QTimer;
class QWidget;
class THxuLang;

enum TMsgBoxOption
{
    moBlink = 1,
    moFlash = 2,
    moBeep = 4,
    moColored = 8,
};
Q_DECLARE_FLAGS(TMsgBoxOptions, TMsgBoxOption)
Q_DECLARE_OPERATORS_FOR_FLAGS(TMsgBoxOptions)

// Breaks Text into lines no wider than Width in the given font (CR LF between lines): at a blank
// first, else after punctuation, else before an opening bracket, else at a comma, hyphen or dot; a
// word that fits nowhere is cut at the width.
QString WrapTextToWidth(const QFontMetrics &Metrics, const QString &Text, int Width);
int TextBlockHeight(const QFontMetrics &Metrics, const QString &Text);
int TextBlockWidth(const QFontMetrics &Metrics, const QString &Text);
// Every character below 32 other than CR and LF becomes "^" and the character of code + 64.
QString EscapeControlChars(const QString &Text);

// The program's own modal message box, with the flags and results of the Windows message box.
// Every call builds, shows and frees one box.
class TFrmMsgBox : public QDialog
{
    Q_OBJECT
public:
    static int Execute(const QString &AHeadline, const QString &AMessage, quint32 Flags,
                       TMsgBoxOptions Options = {});
    static int Execute(const QString &AHeadline, const QString &AMessage, quint32 Flags,
                       const QString &DsaText, bool &DsaFlag, TMsgBoxOptions Options = {});
    // The full form; custom buttons ("Yes|No") give -1, -2, -3, the standard sets the Windows codes.
    static int Execute(const QString &AHeadline, const QString &AMessage, const QString &ACaption,
                       const QString &AButtons, quint32 Flags, const QString &DsaText, bool &DsaFlag,
                       QWidget *AOwner, TMsgBoxOptions Options = {});

    static constexpr QRgb ColoredBackground = 0xFFFFFF80;

    // The captions of the standard buttons in the active language ("CBtnText_OK" ...).
    static QString ButtonText(const char *key);

protected:
    void closeEvent(QCloseEvent *event) override;
    void reject() override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    explicit TFrmMsgBox(QWidget *AOwner);
    void BuildControls();
    void UpdateStrings();
    void PrepareTexts(const QString &AHeadline, const QString &AMessage);
    void LayoutTexts();
    void Arrange(const QString &AButtons, const QString &DsaText, bool DsaFlag);
    void ShowModalBox();
    void SetButtons(const QString &AButtons);
    void SetButton(QPushButton *button, const QString &caption, int result);
    void PaintBoxPaint();
    void TimBlinkTimer();
    void MnuCopyClick();
    void CopyTextToClipboard();
    void ButtonClicked(int result);
    int S(int designPixels) const { return designPixels * FUnit / 4; }

    QLabel *ImgIcon;
    QScrollArea *ScrollBox;
    QWidget *PaintBox;
    QWidget *PnlButtons;
    QPushButton *Button1;
    QPushButton *Button2;
    QPushButton *Button3;
    QWidget *PnlDsa;
    QCheckBox *ChkDsa;
    QTimer *TimBlink;
    QMenu *MnuText;
    QAction *MnuCopy;
    THxuLang *siLang;

    QString FHeadline;
    QString FMessage;
    QString FHeadlineUnwrapped;
    QString FMessageUnwrapped;
    quint32 FFlags = 0;
    TMsgBoxOptions FOptions;
    bool FGeblunken = true;
    bool FFlashed = false;
    QFont FHeadlineFont;
    int FHeadlineH = 0;
    int FMessageH = 0;
    int FGap = 0;
    int FTextWidth = 0;
    int FUnit = 4;
    int FTextHeight = 0;
    int FButtonsRight = 0;
    QPushButton *FCancelButton = nullptr;
    QPushButton *FFocusButton = nullptr;
    bool FResultSet = false;
};

// Installs the box as the program's message box (MsgBox, MsgBoxOwned, MsgBox3 of the application
// utilities). Called once by main() after the application object exists.
void InstallMsgBoxHooks();
