#include "settings/HxuMisc.h"

#include "settings/HxuFiles.h"
#include "support/HxuLinkList.h"

#include <QCoreApplication>
#include <QThread>

#include <cstdio>
#include <iterator>

namespace {

class TTextNode : public TListNode
{
public:
    TTextNode(const QString &AText, TAlignment AAlign) : Text(AText), Align(AAlign) {}
    QString GetNodeText() const override { return Text; }

    QString Text;
    TAlignment Align;
};

struct THookState
{
    TMsgBoxProc MsgBoxProc;
    TMsgBox2Proc MsgBox2Proc;
    TMsgBox3Proc MsgBox3Proc;
    TCursorProc ShowWaitProc;
    TCursorProc RestoreCursorProc;
    TShowStatusProc ShowStatusProc;
    THideStatusProc HideStatusProc;
    TMessageBeepProc BeepProc;
    int WaitCount = 0;
    TStack StatusStack;
};

// Reached through a function so that hooks registered from other units' static initialisers find
// the state already constructed.
THookState &State()
{
    static THookState Hooks;
    return Hooks;
}

// The answer of a message box that nobody could see: the refusal its buttons offer, as the
// custom-button box without its hook answers.
int RefusalButton(int Flags)
{
    static const int Refusals[] = {HxuWin::IDOK, HxuWin::IDCANCEL, HxuWin::IDABORT, HxuWin::IDCANCEL,
                                   HxuWin::IDNO, HxuWin::IDCANCEL, HxuWin::IDCANCEL};
    const int Set = Flags & 0x0f;
    return Set < int(std::size(Refusals)) ? Refusals[Set] : HxuWin::IDCANCEL;
}

} // namespace

std::unique_ptr<TIniSettings> IniSettings;
std::unique_ptr<TRegistrySettings> RegSettings;

QString DefaultIniName()
{
    const QString Program = ExeFileName();
    const qsizetype NameStart = Program.lastIndexOf(QLatin1Char('/')) + 1;
    const qsizetype Dot = Program.lastIndexOf(QLatin1Char('.'));
    return (Dot >= NameStart ? Program.left(Dot) : Program) + QStringLiteral(".ini");
}

void InitSettings(const QString &RegKey, bool DoWriteBack, const QString &IniName)
{
    const QString Ini = IniName.isEmpty() ? DefaultIniName() : IniName;
    const QString Key =
        RegKey.isEmpty() ? QStringLiteral("Software/Vorlix/") + ExtractFileBaseName(ExeFileName()) : RegKey;
    // reset() clears the global before the old store goes, so nothing reaches a half-freed store.
    RegSettings.reset();
    IniSettings.reset();
    IniSettings = std::make_unique<TIniSettings>(Ini, DoWriteBack);
    RegSettings = std::make_unique<TRegistrySettings>(Key, hkCurrentUser, rr6464);
    // The registry store writes behind the window; when the application object goes, what is
    // still pending is committed (or reported), while logging and Qt are still there to do it.
    static const bool FreedAtExit = [] {
        qAddPostRoutine([] {
            RegSettings.reset();
            IniSettings.reset();
        });
        return true;
    }();
    Q_UNUSED(FreedAtExit);
}

void RegisterMsgBoxProcs(TMsgBoxProc MsgBoxProc, TMsgBox2Proc MsgBox2Proc, TMsgBox3Proc MsgBox3Proc)
{
    State().MsgBoxProc = std::move(MsgBoxProc);
    State().MsgBox2Proc = std::move(MsgBox2Proc);
    State().MsgBox3Proc = std::move(MsgBox3Proc);
}

bool HasMsgBox3Proc()
{
    return bool(State().MsgBox3Proc);
}

TMsgBox2Proc MsgBox2Proc()
{
    return State().MsgBox2Proc;
}

int MsgBox(const QString &Text, int Flags, QObject *OwnerWnd)
{
    if (State().MsgBoxProc)
        return State().MsgBoxProc(Text, Flags, OwnerWnd);
    const QString Caption = ExtractFileBaseName(ExeFileName());
    std::fprintf(stderr, "%s: %s\n", qPrintable(Caption), qPrintable(Text));
    return RefusalButton(Flags);
}

int MsgBoxOwned(const QString &Text, int Flags, QObject *OwnerForm)
{
    if (State().MsgBox3Proc)
        return State().MsgBox3Proc(QString(), Text, QString(), Flags, OwnerForm);
    return MsgBox(Text, Flags, nullptr);
}

int MsgBox3(const QString &Headline, const QString &Message, const QString &Buttons, int Flags,
            QObject *OwnerForm)
{
    if (State().MsgBox3Proc)
        return State().MsgBox3Proc(Headline, Message, Buttons, Flags, OwnerForm);
    // Custom buttons cannot be offered without the program's own box: say so and refuse.
    QString Notice = QStringLiteral("Error in HxuMisc: MsgBox3Proc not defined.\r\n\r\n");
    if (!Headline.isEmpty())
        Notice += Headline + QStringLiteral("\r\n") + QString(Headline.size(), QChar(0x2013)) +
                  QStringLiteral("\r\n");
    Notice += Message + QStringLiteral("\r\nButtons: ") + Buttons + QStringLiteral("\r\n\r\nCANCELLED");
    MsgBox(Notice, HxuWin::MB_ICONWARNING | HxuWin::MB_OK, nullptr);
    return HxuWin::IDCANCEL;
}

void RegisterWaitCursorProcs(TCursorProc ShowProc, TCursorProc RestoreProc)
{
    State().ShowWaitProc = std::move(ShowProc);
    State().RestoreCursorProc = std::move(RestoreProc);
}

// Without hooks there is no cursor to set: the core library has no screen.
void BeginWaitCursor()
{
    ++State().WaitCount;
    if (State().ShowWaitProc)
        State().ShowWaitProc();
}

void EndWaitCursor()
{
    if (--State().WaitCount > 0)
        return;
    State().WaitCount = 0;
    if (State().RestoreCursorProc)
        State().RestoreCursorProc();
}

int WaitCursorCount()
{
    return State().WaitCount;
}

void RegisterStatusTextProcs(TShowStatusProc ShowProc, THideStatusProc HideProc)
{
    State().ShowStatusProc = std::move(ShowProc);
    State().HideStatusProc = std::move(HideProc);
}

void PushStatusText(const QString &Text, QObject *OwnerForm, TAlignment Align)
{
    State().StatusStack.Push(new TTextNode(Text, Align));
    if (State().ShowStatusProc)
        State().ShowStatusProc(Text, Align, OwnerForm);
}

void PopStatusText()
{
    THookState &Hooks = State();
    delete Hooks.StatusStack.Pop();
    if (Hooks.StatusStack.IsEmpty()) {
        if (Hooks.HideStatusProc)
            Hooks.HideStatusProc();
    } else if (Hooks.ShowStatusProc) {
        const auto *Top = static_cast<const TTextNode *>(Hooks.StatusStack.Last());
        Hooks.ShowStatusProc(Top->Text, Top->Align, nullptr);
    }
}

int StatusTextCount()
{
    return State().StatusStack.Count();
}

void RegisterMessageBeepProc(TMessageBeepProc BeepProc)
{
    State().BeepProc = std::move(BeepProc);
}

void FlashCheckMark(QObject *OwnerForm)
{
    if (State().BeepProc)
        State().BeepProc();
    PushStatusText(QString(QChar(0x2713)), OwnerForm, taCenter);
    // A plain pause, as everywhere the program blocks: no event of the window runs in between. The
    // status display paints itself when it is shown.
    QThread::msleep(250);
    PopStatusText();
}
