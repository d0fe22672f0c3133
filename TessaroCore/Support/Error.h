#pragma once

#include <exception>
#include <string>
#include <string_view>

namespace tessaro {

// Base of every error family of the core. description() is the German sentence the window shows;
// what() returns the same text.
class Error : public std::exception {
public:
    const char* what() const noexcept override { return description_.c_str(); }
    const std::string& description() const noexcept { return description_; }

protected:
    explicit Error(std::string description) : description_(std::move(description)) {}

private:
    std::string description_;
};

// The sentence shown for families that carry no sentence of their own:
// "Der Vorgang konnte nicht abgeschlossen werden. (TessaroCore.<typeName>-Fehler <caseIndex>.)"
std::string genericErrorDescription(std::string_view typeName, int caseIndex);

// Thrown by an operation whose caller asked it to stop. Deliberately not a tessaro::Error: a handler
// that shows errors must not report a cancellation as a failure.
class Cancelled : public std::exception {
public:
    const char* what() const noexcept override;
};

} // namespace tessaro
