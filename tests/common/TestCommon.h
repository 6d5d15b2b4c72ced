#pragma once

#include <QString>
#include <functional>

namespace TestCommon {

// Runs the event loop until `done` is true or `timeoutMs` has passed; returns `done()`.
bool waitUntil(const std::function<bool()> &done, int timeoutMs = 5000);

// Absolute path of a program found on PATH, or an empty string.
QString findProgram(const QString &name);

} // namespace TestCommon
