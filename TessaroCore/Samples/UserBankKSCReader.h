#pragma once

#include "Support/Bytes.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>

namespace tessaro {

// One multisample of a user sample bank, by bank and number.
struct SampleBankAddress {
    SampleBankAddress() = default;
    // Stores `bankUUID` as comparableBankUUID(bankUUID) (KMPReader.h); the number unchanged.
    SampleBankAddress(std::string_view bankUUID, std::uint32_t multisampleNumber);

    std::string bankUUID; // 32 lower-case hexadecimal digits for a well-formed id
    std::uint32_t multisampleNumber = 0;

    bool operator==(const SampleBankAddress&) const = default;
};

} // namespace tessaro

template <>
struct std::hash<tessaro::SampleBankAddress> {
    std::size_t operator()(const tessaro::SampleBankAddress& address) const noexcept;
};

namespace tessaro {

struct UserBankMultisample {
    SampleBankAddress address;
    std::string displayName;

    bool operator==(const UserBankMultisample&) const = default;
};

// The multisample names of a user bank's metadata script; each value's address equals its key.
struct UserBankKSCIndex {
    std::unordered_map<SampleBankAddress, UserBankMultisample> multisamples;

    bool operator==(const UserBankKSCIndex&) const = default;
};

// The metadata script "<stem>_UserBank.KSC" of a user sample bank: the bank line and one "#>>uuid:" line
// per multisample and drum sample. Stateless; safe from any thread; writes nothing.
namespace UserBankKSCReader {

// The multisample names of the metadata script at `script` (built as metadataData() does when the file
// is missing). Its errors name the file at fault: the script, the bank script or one of the bank's files.
// Throws the errors of metadataData(), SampleReadError::unsupportedLayout for a script
// without the two header lines or with neither a multisample nor a drum-sample line, and
// SampleReadError::invalidReference for a malformed multisample or drum-sample line or an address given
// twice. The first bad line decides the error.
UserBankKSCIndex read(const std::filesystem::path& script);

// As read(), on the bytes of a metadata script already in memory.
UserBankKSCIndex parse(ByteView script);

// The bytes of the metadata script: the file unchanged when it exists, else a script built from the bank
// load script "<stem>.KSC" and the bank's KMP and KSF files (multisample lines by ascending number,
// drum-sample lines in the bank script's order, the bank line last, CR LF after every line). Throws
// FileError, SampleReadError (invalidReference: `script` not named "…_UserBank.KSC" when it is missing,
// a listed KMP missing, a drum-sample load line that is not a bare file name; unsupportedLayout: a file
// over the script size limit), KSCTextError::unsupportedText for a name that cannot be written, and the
// errors of KSCSamplingReader, KMPReader and KSFReader.
Bytes metadataData(const std::filesystem::path& script);

} // namespace UserBankKSCReader

} // namespace tessaro
