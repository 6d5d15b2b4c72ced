/*
 * Rethrows the exception in flight and shows it as an error box: a channel error's own message, a
 * standard exception's text, or a fixed text for anything else.
 */
#include "ui/HxuAppException.h"

#include "channels/HxuChannel.h"
#include "settings/HxuMisc.h"

#include <exception>

void HandleException()
{
    try {
        throw;
    } catch (const EChannelError &Error) {
        ShowException(Error.Message());
    } catch (const std::exception &Error) {
        ShowException(QString::fromLocal8Bit(Error.what()));
    } catch (...) {
        ShowException(QStringLiteral("Unbekannter Fehler"));
    }
}

void ShowException(const QString &Message)
{
    MsgBox(Message, HxuWin::MB_ICONERROR | HxuWin::MB_OK);
}
