#pragma once

#include "Support/Bytes.h"

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace tessaro::test {

class KMPFixture;

// Builds KSC load scripts and the bank folder beside them. A bank script starts as the two header lines
// and one "#uuid:" line; tests add entries and raw lines, or edit `lines` to break it.
class KSCFixture {
public:
    static constexpr std::string_view kBankUUID = "0a1b2c3d-4e5f-4a6b-8c7d-9e0f1a2b3c4d";
    static constexpr std::string_view kBankHex = "0a1b2c3d4e5f4a6b8c7d9e0f1a2b3c4d";

    explicit KSCFixture(std::string_view bankUUID = kBankUUID);

    // Adds "#>User.0.2." + `name`.
    KSCFixture& entry(std::string_view name);
    // Adds a line as given (UTF-8; written as ISO Latin-1).
    KSCFixture& line(std::string_view text);

    // The lines joined and ended with `lineEnd`, in ISO Latin-1; throws std::invalid_argument for a
    // character outside it.
    Bytes bytes(std::string_view lineEnd = "\r\n") const;
    // Writes the script into `folder` under `name` and returns its path.
    std::filesystem::path write(const std::filesystem::path& folder, std::string_view name = "Bank.KSC",
                                std::string_view lineEnd = "\r\n") const;

    // The bank folder of a script (its path without extension), created when missing.
    static std::filesystem::path bankFolder(const std::filesystem::path& script);
    // A valid multisample of one zone sounding "SMP00001.KSF".
    static KMPFixture multisample(std::uint32_t number, std::string_view name = "Multisample");
    // Writes `kmp` as `name` into the bank folder of `script` and returns its path.
    static std::filesystem::path writeKMP(const std::filesystem::path& script, const KMPFixture& kmp,
                                          std::string_view name);
    // Creates the sample file `name` (any bytes) in the multisample folder of `kmpFile`, created when
    // missing, and returns its path.
    static std::filesystem::path writeSampleStandIn(const std::filesystem::path& kmpFile,
                                                    std::string_view name);

    std::vector<std::string> lines;
};

} // namespace tessaro::test
