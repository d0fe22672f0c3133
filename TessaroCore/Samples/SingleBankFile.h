#pragma once

#include "Samples/SampleBindingPatch.h"

#include <cstdint>
#include <string>
#include <vector>

namespace tessaro {

// One file of a bank merged from several source banks, as the export's manifest records it: where it came
// from, where it went, its numbers before and after, the source's digest and the patches that bind it to
// its new partners.
struct SingleBankFile {
    std::string sourcePath; // the source file it was made from
    std::string path;       // its path in the exported set, relative to the set's folder
    std::string bankUUID;   // the id of the bank it came from
    std::int64_t originalNumber = 0;
    std::int64_t targetNumber = 0;
    std::string sourceSHA256; // of the source file, 64 lower-case hexadecimal digits
    std::vector<SampleBindingPatch> patches;

    bool operator==(const SingleBankFile&) const = default;
};

} // namespace tessaro
