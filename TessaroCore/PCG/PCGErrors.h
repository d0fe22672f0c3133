#pragma once

#include "Support/Error.h"

#include <cstdint>
#include <optional>
#include <string>

namespace tessaro {

// The PCG container is malformed. Without a file named, the generic sentence is shown; once the file is
// named (FileContentError), a sentence saying which file and what is wrong.
class PCGReadError : public FileContentError {
public:
    enum class Case { invalidChunk, unexpectedChild, unsupportedSize, unsupportedHeader, tooManyChunks };

    static PCGReadError invalidChunk(std::uint64_t offset) {
        return PCGReadError(Case::invalidChunk, offset, {});
    }
    static PCGReadError unexpectedChild(std::string tag) {
        return PCGReadError(Case::unexpectedChild, std::nullopt, std::move(tag));
    }
    static PCGReadError unsupportedSize() { return PCGReadError(Case::unsupportedSize, std::nullopt, {}); }
    // unsupportedSize of a file whose size, file number or dates the file system does not report.
    static PCGReadError attributesMissing() {
        return PCGReadError(Case::unsupportedSize, std::nullopt, {}, true);
    }
    static PCGReadError unsupportedHeader() {
        return PCGReadError(Case::unsupportedHeader, std::nullopt, {});
    }
    static PCGReadError tooManyChunks() { return PCGReadError(Case::tooManyChunks, std::nullopt, {}); }

    Case errorCase() const noexcept { return case_; }
    // The file offset of an invalidChunk error.
    std::optional<std::uint64_t> offset() const noexcept { return offset_; }
    // The child's tag of an unexpectedChild error.
    const std::string& tag() const noexcept { return tag_; }
    // Whether an unsupportedSize error stands for attributes the file system does not report.
    bool attributesAreMissing() const noexcept { return attributesMissing_; }

protected:
    std::string describeInFile(const std::string& fileName) const override;

private:
    PCGReadError(Case errorCase, std::optional<std::uint64_t> offset, std::string tag,
                 bool attributesMissing = false);

    Case case_;
    std::optional<std::uint64_t> offset_;
    std::string tag_;
    bool attributesMissing_;
};

// A PCG file fails the full validation or a record layout check. Equal by case only: the finding below
// words the sentence once a file is named, and without one the generic sentence is shown.
class PCGSetListError : public FileContentError {
public:
    enum class Case { unsupportedLayout, duplicateObject };

    // What the full validation found wrong; unspecified for every other refusal of a layout.
    enum class Finding { unspecified, checksumMismatch, bankMissing, invalidBank, nameMirror, invalidSlot };

    static PCGSetListError unsupportedLayout() { return PCGSetListError(Case::unsupportedLayout); }
    static PCGSetListError duplicateObject() { return PCGSetListError(Case::duplicateObject); }

    // unsupportedLayout: the payload sum of the bank chunk `tag` differs from its checksum byte.
    static PCGSetListError checksumMismatch(std::string tag);
    // unsupportedLayout: the file holds no chunk `tag`, or more than the one it may hold.
    static PCGSetListError bankMissing(std::string tag);
    // unsupportedLayout: the bank header of a chunk `tag` (count, record size, code) is not accepted.
    static PCGSetListError invalidBank(std::string tag);
    // unsupportedLayout: a name of set list `setlist` differs from its copy in the name directory.
    static PCGSetListError nameMirror(int setlist);
    // unsupportedLayout: the control bytes of slot `slot` of set list `setlist` are invalid.
    static PCGSetListError invalidSlot(int setlist, int slot);

    Case errorCase() const noexcept { return case_; }
    Finding finding() const noexcept { return finding_; }
    // The chunk tag of the checksum and bank findings.
    const std::string& tag() const noexcept { return tag_; }
    // Set list and slot (0–127) of the name-mirror and slot findings.
    int setlist() const noexcept { return setlist_; }
    int slot() const noexcept { return slot_; }

    bool operator==(const PCGSetListError& other) const noexcept { return case_ == other.case_; }

protected:
    std::string describeInFile(const std::string& fileName) const override;

private:
    explicit PCGSetListError(Case errorCase, Finding finding = Finding::unspecified, std::string tag = {},
                             int setlist = 0, int slot = 0);

    Case case_;
    Finding finding_;
    std::string tag_;
    int setlist_;
    int slot_;
};

} // namespace tessaro
