#pragma once

#include <exception>
#include <filesystem>
#include <string>
#include <string_view>
#include <utility>

namespace tessaro {

// Base of every error family of the core. description() is the German sentence the window shows;
// what() returns the same text.
class Error : public std::exception {
public:
    const char* what() const noexcept override { return description_.c_str(); }
    const std::string& description() const noexcept { return description_; }

protected:
    explicit Error(std::string description) : description_(std::move(description)) {}

    void setDescription(std::string description) { description_ = std::move(description); }

private:
    std::string description_;
};

// The sentence shown for families that carry no sentence of their own:
// "Der Vorgang konnte nicht abgeschlossen werden. (TessaroCore.<typeName>-Fehler <caseIndex>.)"
std::string genericErrorDescription(std::string_view typeName, int caseIndex);

// An error about what one file holds. Most readers see only bytes, so whoever opened the file names it
// with attachFile() on the way out; from then on the sentence says which file and what is wrong in it.
// Without a file the family's sentence stays as it was. Naming a file changes neither the error's case
// nor its equality.
class FileContentError : public Error {
public:
    // The last path component of the file at fault; empty while none is named.
    const std::string& fileName() const noexcept { return fileName_; }

    // Names `file` unless a file is named already: an error passing out of a script's reading through
    // the reading of a multisample it lists keeps the multisample, the file actually at fault.
    void attachFile(const std::filesystem::path& file);

protected:
    using Error::Error;

    // The family's sentence for this error naming `fileName` (shortened when long, see shownName).
    virtual std::string describeInFile(const std::string& fileName) const = 0;

private:
    std::string fileName_;
};

// Runs `operation` and returns its result. A FileContentError it throws leaves with `file` named (see
// FileContentError::attachFile); everything else passes through untouched.
template <typename Operation>
decltype(auto) namingFile(const std::filesystem::path& file, Operation&& operation) {
    try {
        return std::forward<Operation>(operation)();
    } catch (FileContentError& error) {
        error.attachFile(file);
        throw;
    }
}

// `error` with `file` named, for a reader that knows the file at the point it refuses it.
template <typename ContentError>
ContentError inFile(ContentError error, const std::filesystem::path& file) {
    error.attachFile(file);
    return error;
}

// Thrown by an operation whose caller asked it to stop. Deliberately not a tessaro::Error: a handler
// that shows errors must not report a cancellation as a failure.
class Cancelled : public std::exception {
public:
    const char* what() const noexcept override;
};

} // namespace tessaro
