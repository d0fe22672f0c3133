#pragma once

#include "Support/Bytes.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace tessaro::fuzz {

// PCG inputs are edit scripts on valid files the fixture builders make, so that mutations meet the
// readers behind the header, structure and checksum checks instead of dying at the magic number.
//
// Script: byte 0 picks the base file (modulo the number of bases); byte 1 holds flags (bit 0: repair the
// checksums of every bank chunk an edit touched; bit 1: cut the file at the last edit's offset); then
// edits of a 4-byte big-endian offset (modulo the file size), a length byte and that many bytes (fewer
// where the script ends), each written over the file.
class PCGEditedFile {
public:
    static constexpr std::uint8_t kRepairChecksums = 0x01;
    static constexpr std::uint8_t kCutAtLastEdit = 0x02;

    // Applies the script; the edited bytes stay valid until the object is destroyed, which restores the
    // base for the next input.
    explicit PCGEditedFile(std::span<const std::uint8_t> script);
    ~PCGEditedFile();
    PCGEditedFile(const PCGEditedFile&) = delete;
    PCGEditedFile& operator=(const PCGEditedFile&) = delete;

    ByteView bytes() const noexcept { return bytes_; }

    static std::size_t baseCount();
    // A script selecting base `base` with `flags` and the given edits, for seed corpora.
    struct Edit {
        std::uint32_t offset;
        Bytes bytes;
    };
    static Bytes script(std::uint8_t base, std::uint8_t flags, const std::vector<Edit>& edits);
    // The unedited bytes of base `base`, for building seeds that aim at its records.
    static ByteView base(std::size_t base);

private:
    struct Saved {
        std::size_t offset;
        Bytes bytes;
    };
    std::size_t base_ = 0;
    std::vector<Saved> saved_;
    ByteView bytes_;
};

} // namespace tessaro::fuzz
