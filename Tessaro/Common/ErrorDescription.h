#pragma once

#include <QString>
#include <exception>
#include <string>

namespace tessaro::app {

// The German sentence the status line shows for a failure: the core's own sentence for its errors,
// the sentence for undecodable data for the JSON library's errors, a plain sentence for anything else.
// Must not be given a null pointer or a cancellation, which no status line reports as a failure.
std::string errorDescription(const std::exception_ptr& error);
// The same sentence as the window shows it.
inline QString describe(const std::exception_ptr& error) {
    return QString::fromStdString(errorDescription(error));
}

} // namespace tessaro::app
