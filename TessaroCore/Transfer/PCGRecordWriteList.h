#pragma once

#include "PCG/PCGBankLookup.h"
#include "Support/Bytes.h"

#include <cstdint>
#include <map>
#include <vector>

namespace tessaro {

// Whole program and combi records to write over a copy of the PCG they were located in, as the object copy
// writers write them: each record at its place in the order added, then the checksum of every bank that
// received one, computed once after all records are in place. Banks that receive nothing keep their
// checksum byte. The locations point into the tree of the file the copy is made of, so that tree must
// outlive the list.
class PCGRecordWriteList {
public:
    // Notes `record` for the place `target`; its length must be target.bytes (std::invalid_argument).
    void add(const PCGRecordLocation& target, Bytes record);

    // Writes every noted record into `data`, a copy of the located file, and renews the touched banks'
    // checksums.
    void apply(Bytes& data) const;

    // Whether `data`, a file written from such a copy, holds every noted record byte for byte at its place.
    bool heldBy(ByteView data) const;

private:
    struct Write {
        std::uint64_t offset = 0;
        Bytes record;
    };

    std::vector<Write> writes_;
    std::map<std::uint64_t, const PCGChunk*> banks_; // by file offset
};

} // namespace tessaro
