#pragma once

#include "Samples/AssumedEXsBank.h"

#include <filesystem>
#include <set>
#include <string>
#include <vector>

namespace tessaro {

// The read-back check of the assumed EXs banks a written set folder records in its manifest. Stateless;
// safe from any thread.
namespace AssumedEXsVerification {

// The bank ids of `records`, once each. An empty list gives the empty set without reading anything.
// Otherwise the folder's sound-check list (read through the safe resolver, a link refused) must assume the
// EXs libraries available and hold an easy action of kind assumeEXs; the records must be distinct by
// source and bank, each valid, records of one bank must name one library, and no bank may be among
// `excluding` (the banks the export writes itself). CompactExportError invalidOutput for every broken
// rule, the first record's own validation error included; the errors of reading and decoding the list
// pass on.
std::set<std::string> verifiedIDs(const std::vector<AssumedEXsBank>& records,
                                  const std::filesystem::path& root, const std::set<std::string>& excluding);

} // namespace AssumedEXsVerification

} // namespace tessaro
