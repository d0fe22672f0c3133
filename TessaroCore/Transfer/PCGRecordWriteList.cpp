/*
 * Collects records with their file offsets, stores them in a copy of the file, renews the
 * checksums of the banks concerned, and can later compare a file with the same list.
 */
#include "Transfer/PCGRecordWriteList.h"

#include "Slots/PCGSlotRewrite.h"

#include <stdexcept>

namespace tessaro {

void PCGRecordWriteList::add(const PCGRecordLocation& target, Bytes record) {
    if (target.bank == nullptr || record.size() != target.bytes) {
        throw std::invalid_argument("a record must fill its place");
    }
    // emplace ignores an offset already present, so two records in one bank still lead to one
    // checksum renewal.
    banks_.emplace(target.bank->offset, target.bank);
    writes_.push_back({target.offset, std::move(record)});
}

void PCGRecordWriteList::apply(Bytes& data) const {
    for (const Write& write : writes_) {
        PCGSlotRewrite::put(data, {write.offset, write.record.size()}, write.record);
    }
    for (const auto& [offset, bank] : banks_) {
        PCGSlotRewrite::renewChecksum(data, *bank);
    }
}

bool PCGRecordWriteList::heldBy(ByteView data) const {
    for (const Write& write : writes_) {
        if (!PCGSlotRewrite::holds(data, {write.offset, write.record.size()}, write.record)) {
            return false;
        }
    }
    return true;
}

} // namespace tessaro
