#pragma once

#include <filesystem>

// The files that travel with a PCG, beside it and named after it: its KSC load script, its KARMA GE file
// and its user-bank script. Their stem is the PCG's path without its last extension, whatever else the name
// holds: "Live.v2.PCG" goes with "Live.v2.KSC", "Live.v2.KGE" and "Live.v2_UserBank.KSC", never with a
// neighbour's "Live.KSC". Every reader that looks for them, and the fingerprint that watches them, asks here.
namespace tessaro::PCGSideFiles {

// "<stem>.KSC"
std::filesystem::path loadScript(const std::filesystem::path& pcg);
// "<stem>.KGE"
std::filesystem::path karmaGE(const std::filesystem::path& pcg);
// "<stem>_UserBank.KSC"
std::filesystem::path userBankScript(const std::filesystem::path& pcg);

} // namespace tessaro::PCGSideFiles
