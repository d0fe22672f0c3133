#pragma once

#include "Support/Bytes.h"
#include "Support/Error.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tessaro {

// A KGE file departs from its layout. Without a file named the generic sentence is shown (callers that
// show it word their own message); once a reader names the file (FileContentError), a sentence saying
// which file and what is wrong.
class KGEReadError : public FileContentError {
public:
    enum class Case { unsupportedLayout };

    static KGEReadError unsupportedLayout() { return KGEReadError(Case::unsupportedLayout); }

    Case errorCase() const noexcept { return case_; }
    bool operator==(const KGEReadError& other) const noexcept { return case_ == other.case_; }

protected:
    std::string describeInFile(const std::string& fileName) const override;

private:
    explicit KGEReadError(Case errorCase);

    Case case_;
};

// One bank of a KGE file as read.
struct KGEBankBlock {
    std::string family;      // the family tag ("GENM", "TPNM", "GEDT", "TPDT"), never the bank tag
    std::int64_t bankID = 0; // place within the family, from 0
    std::string bankName;    // trimmed, "Bank U-A" …
    std::int64_t recordCount = 0;
    std::int64_t recordBytes = 0;
    // SHA-256 of the whole bank chunk, from its bank tag to its last record byte, 64 lower-case digits.
    std::string sha256;

    bool operator==(const KGEBankBlock&) const = default;
};

// The 32 banks of a KGE file in file order: 12 "GENM", 4 "TPNM", 12 "GEDT", 4 "TPDT".
struct KGEIndex {
    std::vector<KGEBankBlock> banks;

    // The first block of that family tag and bank number; a bank tag such as "GENB" finds nothing.
    std::optional<KGEBankBlock> bank(std::string_view family, std::int64_t bankID) const;

    bool operator==(const KGEIndex&) const = default;
};

// Where one bank chunk of a checked KGE file lies in its bytes.
struct KGEBankLocation {
    std::string_view family;    // the family tag, as in KGEBankBlock
    std::int64_t bankID = 0;    // place within the family, from 0
    std::size_t offset = 0;     // of the bank tag
    std::size_t chunkBytes = 0; // the whole bank chunk: 52 header bytes and the records
    std::int64_t recordCount = 0;
    std::int64_t recordBytes = 0; // the family's record size; the first record starts 52 bytes in

    bool operator==(const KGEBankLocation&) const = default;
};

// The strict reader of KGE files (user KARMA GE and template banks). Stateless; safe from any thread.
namespace KGEBankReader {

// Files above this size are refused before their header is looked at; it bounds what one read holds in
// memory and leaves room above the user GE and template banks the instrument saves.
inline constexpr std::size_t kMaximumFileBytes = 16'777'216;

// Reads the whole file and checks every header, size, bank number and bank name. Throws
// KGEReadError::unsupportedLayout naming the file for any departure from the layout, FileError when the
// file cannot be read, Cancelled when the operation was asked to stop. Nothing partial is returned.
KGEIndex read(const std::filesystem::path& file);

// The same rules on bytes already in memory.
KGEIndex parse(ByteView bytes);

// The same checks as parse(), without the digests: the 32 banks where they lie, in file order. For
// readers that take records out of the bytes they have just checked.
std::vector<KGEBankLocation> layout(ByteView bytes);

// The whole file, read once. A file above kMaximumFileBytes is KGEReadError::unsupportedLayout naming the
// file; FileError when it cannot be read, Cancelled when the operation was asked to stop.
Bytes readFile(const std::filesystem::path& file);

} // namespace KGEBankReader

} // namespace tessaro
