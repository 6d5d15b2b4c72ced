#pragma once

#include "RecordingLogger.h"
#include "channels/HxuChannel.h"

#include <QString>

// Runs Call, which must raise ESocketsError (or a descendant); returns its message.
template <typename TCall> QString SocketErrorOf(TCall Call)
{
    try {
        Call();
    } catch (const ESocketsError &E) {
        return E.Message();
    }
    return QStringLiteral("<nothing raised>");
}
