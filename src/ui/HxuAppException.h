#pragma once

#include <QString>
#include <utility>

// The program's top-level error display: the message of an exception that an event handler did
// not handle is shown in the program's message box, and the program goes on.
//
// Qt Widgets is built without exception support, so an exception must never unwind through its
// frames (their destructors would be skipped). Handlers that may raise run inside
// GuardedHandler, which hands the exception to the display at the handler's own boundary.

// Call from inside a catch block: shows the exception in flight.
void HandleException();
void ShowException(const QString &Message);

template <typename THandler> auto GuardedHandler(THandler Handler)
{
    return [Handler = std::move(Handler)] {
        try {
            Handler();
        } catch (...) {
            HandleException();
        }
    };
}
