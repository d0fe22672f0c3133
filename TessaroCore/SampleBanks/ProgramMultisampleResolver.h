#pragma once

#include "PCG/PCGProgramReader.h"
#include "Samples/SampleBrowserBank.h"
#include "Support/Error.h"

#include <filesystem>
#include <string>
#include <vector>

namespace tessaro {

// Why a program zone's multisample cannot be auditioned; the text is the sentence shown.
class MultisampleLinkError : public Error {
public:
    enum class Case { unavailable };

    static MultisampleLinkError unavailable(std::string sentence) {
        return MultisampleLinkError(Case::unavailable, std::move(sentence));
    }

    Case errorCase() const noexcept { return case_; }
    bool operator==(const MultisampleLinkError& other) const noexcept {
        return case_ == other.case_ && description() == other.description();
    }

private:
    MultisampleLinkError(Case errorCase, std::string sentence) : Error(std::move(sentence)), case_(errorCase) {}

    Case case_;
};

// The multisample a program zone plays, found in a local sample bank.
struct ResolvedProgramMultisample {
    std::filesystem::path pcgURL; // the PCG beside which the bank lies, links resolved
    std::string bankUUID;         // the bank's identity, canonical form
    SampleBrowserMultisample multisample;

    // The multisample's KMP file identifies it.
    const std::filesystem::path& id() const noexcept { return multisample.fileURL; }

    bool operator==(const ResolvedProgramMultisample&) const = default;
};

// Finds the local bank that holds a program zone's multisample, so that the user can audition it. Reads
// files only; any thread.
namespace ProgramMultisampleResolver {

// The multisample of `zone` (a direct multisample zone of a program of the PCG at `sourcePCG`), from the
// bank beside `sourcePCG` when its load script carries the zone's bank, else from the one bank among
// `candidates` (PCG files) whose load script carries it. MultisampleLinkError unavailable for a zone that
// is no direct multisample, a ROM or EXs bank, an unassigned sampling-RAM bank, no or several matching
// banks and a number the bank lacks; SampleReadError for a malformed bank id; the errors of reading the
// chosen bank (SampleBrowserBank::read, SourceArchiveError unsafePath for a file linked out of the bank
// among them); tessaro::Cancelled before the bank is read. Unreadable scripts of the search only fail
// to match.
ResolvedProgramMultisample resolve(const PCGZoneReference& zone, const std::filesystem::path& sourcePCG,
                                   const std::vector<std::filesystem::path>& candidates);

} // namespace ProgramMultisampleResolver

} // namespace tessaro
