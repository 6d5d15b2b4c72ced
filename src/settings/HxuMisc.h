#pragma once

#include "settings/HxuSettings.h"

#include <QString>
#include <functional>
#include <memory>

class QObject;

// The program-wide stores; none until InitSettings runs, and every user checks for that.
extern std::unique_ptr<TIniSettings> IniSettings;
extern std::unique_ptr<TRegistrySettings> RegSettings;

// (Re)creates both stores. An empty RegKey means "Software/Vorlix/" + the program's base name, an
// empty IniName the program file with the extension ".ini". DoWriteBack governs the INI store only;
// the registry store always writes its defaults back. Both stores are replaced: references to the
// old ones are invalid afterwards.
void InitSettings(const QString &RegKey, bool DoWriteBack, const QString &IniName = QString());
// The file the INI store uses when InitSettings is given no name.
QString DefaultIniName();

// Message-box style flags and results, with the names and values of the Windows message box. The
// names are Windows' own, so they stay out of the global scope, where a platform header may
// define them again.
namespace HxuWin {

constexpr int MB_OK = 0x00;
constexpr int MB_OKCANCEL = 0x01;
constexpr int MB_ABORTRETRYIGNORE = 0x02;
constexpr int MB_YESNOCANCEL = 0x03;
constexpr int MB_YESNO = 0x04;
constexpr int MB_RETRYCANCEL = 0x05;
constexpr int MB_CANCELTRYCONTINUE = 0x06;
constexpr int MB_ICONERROR = 0x10;
constexpr int MB_ICONQUESTION = 0x20;
constexpr int MB_ICONWARNING = 0x30;
constexpr int MB_ICONINFORMATION = 0x40;
constexpr int MB_DEFBUTTON1 = 0x000;
constexpr int MB_DEFBUTTON2 = 0x100;
constexpr int MB_DEFBUTTON3 = 0x200;
constexpr int MB_DEFBUTTON4 = 0x300;

constexpr int IDOK = 1;
constexpr int IDCANCEL = 2;
constexpr int IDABORT = 3;
constexpr int IDRETRY = 4;
constexpr int IDIGNORE = 5;
constexpr int IDYES = 6;
constexpr int IDNO = 7;
constexpr int IDTRYAGAIN = 10;
constexpr int IDCONTINUE = 11;

} // namespace HxuWin

enum TAlignment
{
    taLeftJustify,
    taRightJustify,
    taCenter,
};

// Owners are passed as QObject so that library code stays free of widgets; the user interface
// that installs the hooks casts them back to its windows.
using TMsgBoxProc = std::function<int(const QString &Text, int Flags, QObject *OwnerWnd)>;
using TMsgBox2Proc = std::function<int(const QString &Headline, const QString &Message, int Flags)>;
using TMsgBox3Proc = std::function<int(const QString &Headline, const QString &Message,
                                       const QString &Buttons, int Flags, QObject *OwnerForm)>;
using TCursorProc = std::function<void()>;
using TShowStatusProc = std::function<void(const QString &Text, TAlignment Align, QObject *OwnerForm)>;
using THideStatusProc = std::function<void()>;
using TMessageBeepProc = std::function<void()>;

// Message box. Without installed hooks the message goes to standard error and the answer is the
// refusal among the buttons of Flags (Cancel, No, Abort; OK when that is the only one): a program
// without a screen cannot ask.
void RegisterMsgBoxProcs(TMsgBoxProc MsgBoxProc, TMsgBox2Proc MsgBox2Proc, TMsgBox3Proc MsgBox3Proc);
bool HasMsgBox3Proc();
TMsgBox2Proc MsgBox2Proc();
int MsgBox(const QString &Text, int Flags = HxuWin::MB_OK, QObject *OwnerWnd = nullptr);
int MsgBoxOwned(const QString &Text, int Flags, QObject *OwnerForm);
// Buttons: custom captions separated by "|"; the result of a custom button is -1, -2, -3.
int MsgBox3(const QString &Headline, const QString &Message, const QString &Buttons, int Flags,
            QObject *OwnerForm);

// Wait cursor, nested: every BeginWaitCursor needs its EndWaitCursor.
void RegisterWaitCursorProcs(TCursorProc ShowProc, TCursorProc RestoreProc);
void BeginWaitCursor();
void EndWaitCursor();
int WaitCursorCount();

// Begins the wait cursor now and ends it when the scope is left, also by an exception.
class TWaitCursor
{
public:
    TWaitCursor() { BeginWaitCursor(); }
    ~TWaitCursor() { EndWaitCursor(); }
    TWaitCursor(const TWaitCursor &) = delete;
    TWaitCursor &operator=(const TWaitCursor &) = delete;
};

// Status texts: a stack whose top text is on display. Without hooks the texts are only kept.
void RegisterStatusTextProcs(TShowStatusProc ShowProc, THideStatusProc HideProc);
void PushStatusText(const QString &Text, QObject *OwnerForm = nullptr, TAlignment Align = taCenter);
void PopStatusText();
int StatusTextCount();
// The system's information sound; without a hook there is none.
void RegisterMessageBeepProc(TMessageBeepProc BeepProc);
// Beeps and shows a check mark for a quarter of a second.
void FlashCheckMark(QObject *OwnerForm = nullptr);
