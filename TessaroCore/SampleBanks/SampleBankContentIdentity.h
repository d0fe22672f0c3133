#pragma once

#include "SampleBanks/ProjectSamplePackage.h"
#include "Support/Bytes.h"

#include <cstdint>
#include <map>
#include <set>
#include <string>

namespace tessaro {

// What a prepared bank holds, apart from where it came from: two banks with one id are the same bank when
// their identities are equal. Ignores the source, the bank id, the names of the bank folder and scripts,
// line ends and empty lines.
struct SampleBankContentIdentity {
    // Throws SamplePackageError::invalidPath for a file outside the bank folder ("<kscFilename without
    // extension>/"), the bank folder itself, or a path given twice.
    explicit SampleBankContentIdentity(const SamplePackageBank& bank);

    // A script with its lines split at every newline character, empty ones dropped, and joined with LF and
    // no final line end; in ISO Latin-1 like the script.
    static Bytes normalized(ByteView script);

    std::map<std::string, std::string> files; // path below the bank folder → SHA-256
    Bytes ksc;                                // the normalised generatedKSC
    Bytes userBank;                           // the normalised generatedUserBankKSC
    std::set<std::uint32_t> multisamples;
    std::set<std::uint32_t> drumSamples;

    bool operator==(const SampleBankContentIdentity&) const = default;
};

// The folder prefix of a bank's files: the script name without its extension, then "/".
std::string bankFolderPrefix(const SamplePackageBank& bank);

} // namespace tessaro
