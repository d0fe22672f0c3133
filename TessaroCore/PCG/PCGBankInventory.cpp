/*
 * Lists the program and combi banks of a PCG and refuses the whole file as soon as one bank does
 * not fit. read() has the file validated first and then walks the two bank containers, each bank
 * chunk adding one entry to a single inventory. readShared() puts the current read scope in front
 * of that walk, so a remembered file is not walked again.
 */
#include "PCG/PCGBankInventory.h"

#include "PCG/PCGBankLookup.h"
#include "PCG/PCGChunkReader.h"
#include "PCG/PCGCombiReader.h"
#include "PCG/PCGSetListReader.h"
#include "PCG/TargetPlanError.h"
#include "PCG/ValidatedPCGReads.h"

#include <optional>

namespace tessaro {

namespace {

constexpr std::uint32_t kBankRecords = 128;

// The bank header of a bank chunk holding exactly 128 records, or invalidAvailableAddress.
PCGBankHeader fullBankHeader(const PCGChunk& bank, ByteView data) {
    const std::optional<PCGBankHeader> header = PCGBankHeader::read(bank, data);
    // The count must match exactly: a bank of 127 or 129 records is refused even when its payload
    // is consistent in itself.
    if (!header || header->count != kBankRecords) {
        throw TargetPlanError::invalidAvailableAddress();
    }
    return *header;
}

void addProgramBank(PCGBankInventory& inventory, const PCGChunk& bank, ByteView data) {
    const std::optional<PCGProgramEngine> engine = PCGBankLookup::programEngine(bank.tag);
    if (!engine) {
        throw TargetPlanError::invalidAvailableAddress();
    }
    const std::optional<int> bankID = PCGBankCode::programBankID(fullBankHeader(bank, data).code);
    // emplace reports false for a key already present, which is how a repeated bank is found. The
    // key is the bank id alone, so the same bank listed once per engine is refused too.
    if (!bankID || !inventory.programs.emplace(*bankID, *engine).second) {
        throw TargetPlanError::invalidAvailableAddress();
    }
}

void addCombiBank(PCGBankInventory& inventory, const PCGChunk& bank, ByteView data) {
    if (bank.tag != "CBK1") {
        throw TargetPlanError::invalidAvailableAddress();
    }
    const PCGBankHeader header = fullBankHeader(bank, data);
    // The size is compared for combi banks only; a program bank's record size is not looked at in
    // this listing.
    if (header.recordBytes != PCGCombiReader::kRecordBytes) {
        throw TargetPlanError::invalidAvailableAddress();
    }
    const std::optional<int> bankID = PCGBankCode::combiBankID(header.code);
    if (!bankID || !inventory.combis.insert(*bankID).second) {
        throw TargetPlanError::invalidAvailableAddress();
    }
}

} // namespace

PCGBankInventory PCGBankInventory::read(const std::filesystem::path& pcg) {
    // The shared file lives until the end of this full expression, which covers the inner read;
    // the inventory keeps only ids and engines, nothing that points into the file.
    return read(*PCGChunkReader::readShared(pcg), pcg);
}

PCGBankInventory PCGBankInventory::read(const PCGFile& file, const std::filesystem::path& pcg) {
    // Runs before the containers are looked up, so a validation error wins over
    // invalidAvailableAddress.
    namingFile(pcg, [&] { PCGSetListReader::validate(file.root, file.data); });
    const PCGChunk* programs = PCGBankLookup::firstChild(file.root, "PRG1");
    const PCGChunk* combis = PCGBankLookup::firstChild(file.root, "CMB1");
    if (programs == nullptr || combis == nullptr) {
        throw TargetPlanError::invalidAvailableAddress();
    }
    PCGBankInventory inventory;
    for (const PCGChunk& bank : programs->children) {
        addProgramBank(inventory, bank, file.data);
    }
    for (const PCGChunk& bank : combis->children) {
        addCombiBank(inventory, bank, file.data);
    }
    return inventory;
}

std::shared_ptr<const PCGBankInventory> PCGBankInventory::readShared(const PCGFile& file,
                                                                     const std::filesystem::path& pcg) {
    ValidatedPCGReads* reads = PCGReadScope::current();
    if (reads != nullptr) {
        if (std::shared_ptr<const PCGBankInventory> remembered = reads->inventory(file)) {
            return remembered;
        }
    }
    // Stored only after read() has succeeded: a failing file throws here, nothing is remembered,
    // and the next call reads it again. Outside a read scope each call builds its own inventory.
    auto inventory = std::make_shared<const PCGBankInventory>(read(file, pcg));
    if (reads != nullptr) {
        reads->insertInventory(file, inventory);
    }
    return inventory;
}

} // namespace tessaro
