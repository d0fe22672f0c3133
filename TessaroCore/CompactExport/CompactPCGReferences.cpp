/*
 * Finds the sample references that programs, drum kits and wave sequences hold in a PCG, as
 * absolute bit positions in the file, and rewrites those into user banks to the banks and numbers
 * of a sample plan. collect() walks the programs first and then the secondary records they use,
 * and transform() turns its references into field writes, one patch per write, before it renews
 * the bank checksums. The patches in turn tell invariant() and sameInvariant() which fields to
 * ignore, so that two files can be proven equal apart from what was rewritten. The last two
 * functions keep a proven invariant for the running operation, under the file's stamp, so that it
 * need not be computed again.
 */
#include "CompactExport/CompactPCGReferences.h"

#include "PCG/PCGBankLabels.h"
#include "PCG/PCGChunkReader.h"
#include "PCG/PCGErrors.h"
#include "PCG/PCGProgramLayout.h"
#include "PCG/PCGProgramMetadata.h"
#include "PCG/PCGSecondaryReader.h"
#include "PCG/PCGSetListReader.h"
#include "Samples/CompactExportError.h"
#include "Samples/SampleReadError.h"
#include "Services/FileHashEvidence.h"
#include "Services/FileStager.h"
#include "Support/Cancellation.h"
#include "Support/SHA256.h"
#include "Transfer/PCGSamplingRAMRelocator.h"

#include <algorithm>
#include <array>
#include <fmt/format.h>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <tuple>

namespace tessaro::CompactPCGReferences {

namespace {

using Kind = SampleBankIdentity::Domain::Kind;

constexpr std::int64_t kBitsPerByte = 8;
// Upper limit for one value(), set() or zeroField() call. The 128-bit bank identity is wider, so
// invariantZeroes() clears it in eight parts of 16 bits.
constexpr std::int64_t kMaximumFieldBits = 16;
constexpr std::int64_t kBankIDBits = 128;
constexpr std::int64_t kHD1NumberBits = 16;
constexpr std::int64_t kSecondaryNumberBits = 16;
// EXi sample numbers are 14-bit fields packed behind one another in the slot's bit stream, the first four
// bits into the stream's byte.
constexpr std::int64_t kEXiNumberBits = 14;
constexpr std::int64_t kEXiNumberBitShift = 4;
constexpr int kEXiReferencesPerSlot = 4;

constexpr std::size_t kChecksumByte = 11; // in a chunk header
// The chunks whose header checksum renewChecksums() rewrites. The invariants zero the checksum of
// these same chunks, so both uses must keep sharing this list: a checksum renewed but not zeroed
// would make a rewritten file differ from its source.
constexpr std::array<std::string_view, 4> kRewrittenBankTags{"PBK1", "MBK1", "WBK1", "DBK1"};

// The HD-1 oscillator modes a program may hold and what they sound.
struct OscillatorMode {
    std::size_t oscillators = 1;
    bool drums = false; // zone 0 of each oscillator names a drum kit
};

// A mode outside these four gives nullopt, and collectHD1() then refuses the program, because
// neither the oscillator count nor the meaning of its zone numbers would be known.
std::optional<OscillatorMode> oscillatorMode(int mode) {
    switch (mode) {
    case 0:
        return OscillatorMode{1, false};
    case 1:
        return OscillatorMode{2, false};
    case 2:
        return OscillatorMode{1, true};
    case 5:
        return OscillatorMode{2, true};
    default:
        return std::nullopt;
    }
}

// Refuses a field that does not lie wholly inside `bytes`. The limit is found by subtraction, so a
// huge `bit` cannot overflow a sum, and the width is compared first so that the unsigned
// subtraction cannot wrap. With 10 bytes (80 bits) and width 16, bit 64 is the last one accepted
// and bit 65 throws.
void requireField(std::size_t bytes, std::int64_t bit, std::int64_t width) {
    const auto bits = static_cast<std::uint64_t>(bytes) * kBitsPerByte;
    if (bit < 0 || width < 1 || width > kMaximumFieldBits || static_cast<std::uint64_t>(width) > bits ||
        static_cast<std::uint64_t>(bit) > bits - static_cast<std::uint64_t>(width)) {
        throw CompactExportError::invalidOutput();
    }
}

std::string programOwner(const PCGObjectAddress& address) {
    return fmt::format("program/{}/{}", address.bankID, address.index);
}

std::string secondaryOwner(const PCGSecondaryAddress& address) {
    return fmt::format("{}/{}/{}", toString(address.kind), address.bank, address.index);
}

// Drum kits before wave sequences (by the kind's text), then by flat number; bank and index only part
// addresses that are not valid, which the record reader refuses.
struct SecondaryOrder {
    bool operator()(const PCGSecondaryAddress& a, const PCGSecondaryAddress& b) const {
        return std::make_tuple(toString(a.kind), a.numericIndex(), a.bank, a.index) <
               std::make_tuple(toString(b.kind), b.numericIndex(), b.bank, b.index);
    }
};

using SecondarySet = std::set<PCGSecondaryAddress, SecondaryOrder>;

// The set drops repeats, so a drum kit or wave sequence named by many zones is read once and its
// samples are listed once.
void secondaryUse(PCGSecondaryKind kind, std::int64_t number, SecondarySet& secondaries) {
    secondaries.insert(PCGSecondaryAddress::fromNumeric(kind, number));
}

// Turns the multisample zones of one program into references and only notes drum kits and wave
// sequences in `secondaries`; collect() reads their samples later. Numbers are read from the whole
// file at `recordBit` plus the zone's offset and the other fields from `program.bytes`, so both
// must describe the same record.
void collectHD1(ByteView data, const PCGProgramMetadata& program, const std::string& owner,
                std::int64_t recordBit, std::vector<CompactPCGReference>& references,
                SecondarySet& secondaries) {
    using namespace PCGProgramLayout;
    const std::optional<OscillatorMode> mode =
        oscillatorMode(program.bytes.at(kOscillatorModeOffset) & kOscillatorModeMask);
    if (!mode) {
        throw CompactExportError::unresolved("Unbekannter Oszillatormodus");
    }
    // In a drum program only zone 0 of each oscillator is looked at; its number is that of a drum
    // kit, and the bytes of the other zones must not be taken for references.
    const std::size_t zones = mode->drums ? 1 : kZonesPerOscillator;
    for (std::size_t oscillator = 0; oscillator < mode->oscillators; ++oscillator) {
        for (std::size_t zone = 0; zone < zones; ++zone) {
            const std::size_t start = zoneOffset(oscillator, zone);
            const std::int64_t numberBit =
                recordBit + static_cast<std::int64_t>(start + kZoneNumberOffset) * kBitsPerByte;
            const std::int64_t number = value(data, numberBit, kHD1NumberBits);
            if (mode->drums) {
                secondaryUse(PCGSecondaryKind::drumKit, number, secondaries);
                continue;
            }
            // Mode 0 adds nothing, although its number field was read. An unknown mode throws
            // instead of being skipped, since a skipped zone could keep a reference to a bank
            // number that is no longer valid.
            switch (program.bytes.at(start + kZoneModeOffset) & kZoneModeMask) {
            case 0:
                break;
            case 1: {
                const SampleBankIdentity bank(
                    hexLower(slice(program.bytes, start + kZoneBankOffset, kZoneBankBytes)));
                const std::int64_t bankBit =
                    recordBit + static_cast<std::int64_t>(start + kZoneBankOffset) * kBitsPerByte;
                references.push_back({owner, bank, number, false, bankBit, numberBit, kHD1NumberBits});
                break;
            }
            case 2:
                secondaryUse(PCGSecondaryKind::waveSequence, number, secondaries);
                break;
            default:
                throw CompactExportError::unresolved("Unbekannte Sample-Zone");
            }
        }
    }
}

void collectEXi(const PCGProgramMetadata& program, const std::string& owner, std::int64_t recordBit,
                std::vector<CompactPCGReference>& references) {
    // The numbers are 14 bits wide and rarely start on a byte boundary, so the byte offset needs a
    // bit within the byte. Elements 0 to 3 start 4, 18, 32 and 46 bits into the slot's stream,
    // which is bit 4, 2, 0 and 6 of their byte. Element 4 begins the next slot at bit 4 again.
    for (const PCGSecondarySample& sample : program.exiSamples()) {
        const std::int64_t numberBit =
            recordBit + static_cast<std::int64_t>(sample.numberOffset) * kBitsPerByte +
            ((sample.element % kEXiReferencesPerSlot) * kEXiNumberBits + kEXiNumberBitShift) % kBitsPerByte;
        references.push_back({owner, sample.bank, sample.number, false,
                              recordBit + static_cast<std::int64_t>(sample.bankBitOffset), numberBit,
                              kEXiNumberBits});
    }
}

// Visits a chunk before its children, so banks are found at whatever depth they are nested.
void visitChunks(const PCGChunk& chunk, const std::function<void(const PCGChunk&)>& visit) {
    visit(chunk);
    for (const PCGChunk& child : chunk.children) {
        visitChunks(child, visit);
    }
}

bool isRewrittenBank(std::string_view tag) {
    return std::ranges::find(kRewrittenBankTags, tag) != kRewrittenBankTags.end();
}

// Builds the error without throwing it, so that each caller's `throw` stays visible where control
// leaves.
CompactExportError unmapped(const CompactPCGReference& reference) {
    return CompactExportError::unresolved(
        fmt::format("Keine Zielzuordnung für {}, Sample {}", reference.owner, reference.number));
}

// The target bank and number of a user-bank reference, from the first plan of its selected bank.
std::pair<SampleBankIdentity, std::int64_t> target(const CompactPCGReference& reference,
                                                   const CompactSamplePlan& samples) {
    // The search compares canonical identities on the reference's side, while the patch later
    // records the raw one. If two plans share a selected bank, the first one decides.
    const auto plan = std::ranges::find_if(samples.banks, [&](const CompactBankPlan& bank) {
        return bank.mapping.selectedBankUUID == reference.bank.canonicalHex();
    });
    if (plan == samples.banks.end()) {
        throw unmapped(reference);
    }
    // Drum samples and multisamples are numbered separately, so the same original number may lead
    // to different targets. The `drum` flag set by collect() picks the table.
    const std::vector<CompactNumberMapping>& numbers =
        reference.drum ? plan->mapping.drumSamples : plan->mapping.multisamples;
    const auto number = std::ranges::find(numbers, reference.number, &CompactNumberMapping::original);
    if (number == numbers.end()) {
        throw unmapped(reference);
    }
    // A target UUID that cannot be read as a bank identity is reported like a missing mapping, so
    // the error still names the owner and sample concerned.
    try {
        return {SampleBankIdentity(plan->mapping.targetBankUUID), number->target};
    } catch (const SampleReadError&) {
        throw unmapped(reference);
    }
}

// The identity text a rewritten reference holds: the target's, with the replaced identity's stereo bit.
std::string writtenIdentity(const SampleBankIdentity& target, bool stereo) {
    // The stereo mark is the lowest bit of the last byte, which is the last two hex digits: a
    // target ending in 4e is written as 4f for a stereo reference. Without this a patch would
    // record a different identity than a stereo reference needs.
    std::string hex = target.canonicalHex();
    if (stereo) {
        const std::uint8_t last = target.rawBytes().back();
        hex.replace(hex.size() - 2, 2, fmt::format("{:02x}", last | 1));
    }
    return hex;
}

} // namespace

// Turns the lookup's own error type into invalidOutput, so callers of this module need not handle
// PCGSetListError for a program address that cannot be located.
PCGRecordLocation locate(const PCGObjectAddress& address, ByteView data, const PCGChunk& root) {
    try {
        return PCGBankLookup::locate(address, data, root);
    } catch (const PCGSetListError&) {
        throw CompactExportError::invalidOutput();
    }
}

std::vector<CompactPCGReference> collect(ByteView data, std::span<const PCGObjectAddress> programs,
                                         std::span<const PCGSecondaryAddress> secondaryRoots) {
    return collect(data, programs, secondaryRoots, {});
}

// Returns the references of the programs in address order, then those of the secondary records in
// SecondaryOrder; repeated addresses count once. `unplayed` names further records to include whose
// samples may be unreadable.
std::vector<CompactPCGReference> collect(ByteView data, std::span<const PCGObjectAddress> programs,
                                         std::span<const PCGSecondaryAddress> secondaryRoots,
                                         std::span<const PCGSecondaryAddress> unplayed) {
    const PCGChunk root = PCGChunkReader::read(data);
    const std::set<PCGObjectAddress> sortedPrograms(programs.begin(), programs.end());
    SecondarySet secondaries(secondaryRoots.begin(), secondaryRoots.end());

    std::vector<CompactPCGReference> references;
    for (const PCGObjectAddress& address : sortedPrograms) {
        throwIfCancelled();
        const auto recordBit = static_cast<std::int64_t>(locate(address, data, root).offset) * kBitsPerByte;
        const PCGProgramMetadata program = PCGProgramMetadata::read(address, data, root);
        const std::string owner = programOwner(address);
        if (program.engine == PCGProgramEngine::exi) {
            collectEXi(program, owner, recordBit, references);
        } else {
            collectHD1(data, program, owner, recordBit, references, secondaries);
        }
    }
    // This copy must be taken before the unplayed records are added. The handler below uses it to
    // tell a record that sounds, whose failure is an error, from one that can be left out. A
    // record in both groups counts as played.
    const SecondarySet played = secondaries;
    secondaries.insert(unplayed.begin(), unplayed.end());
    for (const PCGSecondaryAddress& address : secondaries) {
        throwIfCancelled();
        const PCGSecondaryRecord record = PCGSecondaryReader::record(address, data, root);
        const auto recordBit = static_cast<std::int64_t>(record.offset) * kBitsPerByte;
        const std::string owner = secondaryOwner(address);
        std::vector<PCGSecondarySample> samples;
        // Only decoding the samples is forgiven for an unplayed record. An error from finding the
        // record itself leaves the function for played and unplayed ones alike.
        try {
            samples = PCGSecondaryReader::samples(record.bytes, address.kind);
        } catch (const SampleReadError&) {
            if (!played.contains(address)) {
                continue;
            }
            throw PlayedSecondaryError::unreadable(address);
        }
        for (const PCGSecondarySample& sample : samples) {
            references.push_back({owner, sample.bank, sample.number,
                                  address.kind == PCGSecondaryKind::drumKit,
                                  recordBit + static_cast<std::int64_t>(sample.bankBitOffset),
                                  recordBit + static_cast<std::int64_t>(sample.numberOffset) * kBitsPerByte,
                                  kSecondaryNumberBits});
        }
    }
    return references;
}

// Bits are counted from the lowest bit of each byte, and the first bit read is the lowest of the
// result. Bytes 34 12 (hex) read at bit 0 with width 16 give 1234 hex; bytes 50 00 00 read at bit
// 4 with width 14 give 5.
std::int64_t value(ByteView data, std::int64_t bit, std::int64_t width) {
    requireField(data.size(), bit, width);
    std::int64_t result = 0;
    for (std::int64_t i = 0; i < width; ++i) {
        const auto at = static_cast<std::uint64_t>(bit + i);
        result |= static_cast<std::int64_t>((data[at / kBitsPerByte] >> (at % kBitsPerByte)) & 1) << i;
    }
    return result;
}

void set(std::span<std::uint8_t> data, std::int64_t bit, std::int64_t width, std::int64_t fieldValue) {
    // The width is checked before it is used as a shift count, so the order of these conditions
    // matters. A number too large for its field throws instead of being cut: 16383 fits an EXi
    // field of 14 bits, 16384 does not. Width 0 is left for requireField() to refuse.
    if (fieldValue < 0 || width < 0 || width > kMaximumFieldBits ||
        fieldValue >= (std::int64_t{1} << width)) {
        throw CompactExportError::invalidOutput();
    }
    requireField(data.size(), bit, width);
    for (std::int64_t i = 0; i < width; ++i) {
        const auto at = static_cast<std::uint64_t>(bit + i);
        // Only the field's own bits change. Neighbouring EXi numbers share bytes, so writing whole
        // bytes would damage the number before or after.
        const auto mask = static_cast<std::uint8_t>(1u << (at % kBitsPerByte));
        std::uint8_t& byte = data[at / kBitsPerByte];
        byte = static_cast<std::uint8_t>(((fieldValue >> i) & 1) != 0 ? byte | mask : byte & ~mask);
    }
}

Rewrite transform(ByteView data, std::span<const PCGObjectAddress> programs, const CompactSamplePlan& samples,
                  const std::set<std::string>& retainingBanks,
                  std::span<const PCGSecondaryAddress> secondaryRoots) {
    // Works on a copy, so the caller's bytes stay as they were; the overload taking Bytes&& saves
    // that copy for callers that can give up their buffer.
    return transform(copiedBytes(data), programs, samples, retainingBanks, secondaryRoots);
}

Rewrite transform(Bytes&& data, std::span<const PCGObjectAddress> programs, const CompactSamplePlan& samples,
                  const std::set<std::string>& retainingBanks,
                  std::span<const PCGSecondaryAddress> secondaryRoots) {
    // Every reference is read before the first one is rewritten.
    const std::vector<CompactPCGReference> references = collect(data, programs, secondaryRoots);
    Rewrite result{std::move(data), {}};
    for (const CompactPCGReference& reference : references) {
        // ROM and EXs references stay as they are and get no patch. A sampling RAM reference has
        // no entry in the plan, so it stops the whole rewrite, as does a user reference without a
        // mapping.
        switch (reference.bank.domain().kind) {
        case Kind::rom:
        case Kind::exs:
            continue;
        case Kind::samplingRAM:
            throw unmapped(reference);
        case Kind::user:
            break;
        }
        // Banks in `retainingBanks`, listed by canonical hex, keep identity and number. They also
        // get no patch, so the invariant still covers their fields.
        if (retainingBanks.contains(reference.bank.canonicalHex())) {
            continue;
        }
        const auto [bank, number] = target(reference, samples);
        PCGSamplingRAMRelocator::replaceAny(result.data, reference.bankBit, reference.bank, bank);
        set(result.data, reference.numberBit, reference.width, number);
        // The patch keeps old and new values next to the positions, which are the same before and
        // after. Source and result can therefore both be checked with one patch list.
        result.patches.push_back({reference.owner, reference.bankBit, reference.numberBit, reference.width,
                                  reference.bank.rawHex(), reference.number,
                                  writtenIdentity(bank, reference.bank.stereo()), number, reference.drum});
    }

    // Must follow the last field write, because each checksum is summed over the payload as it
    // then stands; the validation after it reads the finished bytes.
    renewChecksums(result.data);
    PCGSetListReader::validate(PCGChunkReader::read(result.data), result.data);
    return result;
}

void renewChecksums(std::span<std::uint8_t> data) {
    visitChunks(PCGChunkReader::read(data), [&](const PCGChunk& chunk) {
        if (isRewrittenBank(chunk.tag)) {
            data[chunk.offset + kChecksumByte] = PCGByteChecksum::payloadSum(chunk, data);
        }
    });
}

namespace {

// The bytes of a PCG that the invariant zeroes, by file offset, with their zeroed values; every other byte
// is hashed as it is.
using ZeroedBytes = std::map<std::uint64_t, std::uint8_t>;

// set(data, bit, width, 0) done on the overlay: the same checks, without copying the file.
void zeroField(ByteView data, ZeroedBytes& zeroed, std::int64_t bit, std::int64_t width) {
    if (width < 0 || width > kMaximumFieldBits) {
        throw CompactExportError::invalidOutput();
    }
    requireField(data.size(), bit, width);
    for (std::int64_t i = 0; i < width; ++i) {
        const auto at = static_cast<std::uint64_t>(bit + i);
        const std::uint64_t offset = at / kBitsPerByte;
        // try_emplace keeps a byte that an earlier field already cleared in part. If EXi numbers 0
        // and 1 share a byte holding ff, the first leaves fc and the second 00; starting from the
        // file's byte again would lose the first result.
        std::uint8_t& byte = zeroed.try_emplace(offset, data[offset]).first->second;
        byte = static_cast<std::uint8_t>(byte & ~(1u << (at % kBitsPerByte)));
    }
}

// Whether a zeroed byte lies in a chunk header of `root`, where it would change the chunks themselves.
bool touchesChunkHeader(const PCGChunk& root, const ZeroedBytes& zeroed) {
    bool touches = false;
    visitChunks(root, [&](const PCGChunk& chunk) {
        // The first zeroed byte at or after the chunk's start is enough to decide. For a chunk at
        // 100 with its payload at 112, a zeroed byte 105 is a hit, while 112 already belongs to
        // the payload.
        const auto next = zeroed.lower_bound(chunk.offset);
        touches = touches || (next != zeroed.end() && next->first < chunk.payloadOffset());
    });
    return touches;
}

// The chunks are read after the fields are zeroed, so a changed header takes effect here. If the
// zeroed copy does not parse, the reader's error passes to the caller.
std::string copiedInvariant(ByteView data, const ZeroedBytes& zeroed) {
    Bytes copy = copiedBytes(data);
    for (const auto& [offset, value] : zeroed) {
        copy[offset] = value;
    }
    visitChunks(PCGChunkReader::read(copy), [&](const PCGChunk& chunk) {
        if (isRewrittenBank(chunk.tag)) {
            copy[chunk.offset + kChecksumByte] = 0;
        }
    });
    return SHA256::hexDigest(copy);
}

} // namespace

namespace {

// The bytes invariant() zeroes in `data`. Where the file does not parse or a field reaches into a chunk
// header, which no written set holds, the zeroed chunks must be read from a zeroed copy: `fromCopy` is then
// set and `bytes` holds the fields alone.
struct InvariantZeroes {
    ZeroedBytes bytes;
    bool fromCopy = false;
};

InvariantZeroes invariantZeroes(ByteView data, std::span<const CompactPCGPatch> patches) {
    const auto bits = static_cast<std::int64_t>(data.size()) * kBitsPerByte;
    InvariantZeroes zeroes;
    for (const CompactPCGPatch& patch : patches) {
        // A file shorter than one identity is refused before the subtraction, which would
        // otherwise give a negative limit. The identity may end exactly at the end of the file.
        if (patch.bankBitOffset < 0 || bits < kBankIDBits || patch.bankBitOffset > bits - kBankIDBits) {
            throw CompactExportError::invalidOutput();
        }
        for (std::int64_t part = 0; part < kBankIDBits; part += kMaximumFieldBits) {
            zeroField(data, zeroes.bytes, patch.bankBitOffset + part, kMaximumFieldBits);
        }
        zeroField(data, zeroes.bytes, patch.numberBitOffset, patch.numberWidth);
    }
    std::optional<PCGChunk> root;
    try {
        root = PCGChunkReader::read(data);
    } catch (const PCGReadError&) {
        zeroes.fromCopy = true;
        return zeroes;
    }
    if (touchesChunkHeader(*root, zeroes.bytes)) {
        zeroes.fromCopy = true;
        return zeroes;
    }
    // The checksum bytes join the overlay only after the header test above. They lie in chunk
    // headers themselves and would otherwise send every file with a rewritten bank down the
    // copying path.
    visitChunks(*root, [&](const PCGChunk& chunk) {
        if (isRewrittenBank(chunk.tag)) {
            zeroes.bytes[chunk.offset + kChecksumByte] = 0;
        }
    });
    return zeroes;
}

// The byte invariant() hashes at `offset`.
std::uint8_t invariantByte(ByteView data, const ZeroedBytes& zeroed, std::uint64_t offset) {
    const auto found = zeroed.find(offset);
    return found == zeroed.end() ? data[offset] : found->second;
}

// Compares the half-open range from `from` to `to`. Nothing here checks the length of either view,
// so sameInvariant() must have found the sizes equal first.
bool equalBytesBetween(ByteView a, ByteView b, std::uint64_t from, std::uint64_t to) {
    return std::equal(a.begin() + static_cast<std::ptrdiff_t>(from),
                      a.begin() + static_cast<std::ptrdiff_t>(to),
                      b.begin() + static_cast<std::ptrdiff_t>(from));
}

} // namespace

// Gives the SHA-256 of the file with the patched fields and bank checksums zeroed, without copying
// it. The map is ordered by offset, so the hash can alternate between untouched runs and replaced
// bytes. With zeroed bytes 5 and 6 it takes bytes 0 to 4, the new 5, an empty run, the new 6, then
// everything from 7 on.
std::string invariant(ByteView data, std::span<const CompactPCGPatch> patches) {
    const InvariantZeroes zeroes = invariantZeroes(data, patches);
    if (zeroes.fromCopy) {
        return copiedInvariant(data, zeroes.bytes);
    }
    SHA256 hash;
    std::uint64_t hashed = 0;
    for (const auto& [offset, value] : zeroes.bytes) {
        hash.update(data.subspan(hashed, offset - hashed));
        hash.update(ByteView(&value, 1));
        hashed = offset + 1;
    }
    hash.update(data.subspan(hashed));
    return hexLower(hash.finish());
}

// Answers whether both files have the same invariant, stopping at the first difference. The
// patches are checked against both files before the sizes are compared, so a patch outside the
// shorter file throws instead of returning false.
bool sameInvariant(ByteView first, ByteView second, std::span<const CompactPCGPatch> patches) {
    const InvariantZeroes firstZeroes = invariantZeroes(first, patches);
    const InvariantZeroes secondZeroes = invariantZeroes(second, patches);
    if (firstZeroes.fromCopy || secondZeroes.fromCopy) {
        return invariant(first, patches) == invariant(second, patches);
    }
    // The digests are equal exactly when the bytes they are taken of are: those are compared instead.
    if (first.size() != second.size()) {
        return false;
    }
    // The union is needed because the bank chunks, and so the zeroed checksum bytes, may lie at
    // different offsets in the two files. Where only one side zeroes a byte, its zeroed value is
    // compared with the other's real byte.
    std::set<std::uint64_t> offsets;
    for (const auto& [offset, value] : firstZeroes.bytes) {
        offsets.insert(offset);
    }
    for (const auto& [offset, value] : secondZeroes.bytes) {
        offsets.insert(offset);
    }
    std::uint64_t compared = 0;
    for (const std::uint64_t offset : offsets) {
        if (!equalBytesBetween(first, second, compared, offset) ||
            invariantByte(first, firstZeroes.bytes, offset) !=
                invariantByte(second, secondZeroes.bytes, offset)) {
            return false;
        }
        compared = offset + 1;
    }
    return equalBytesBetween(first, second, compared, first.size());
}

namespace {

// An invariant a writer proved for the PCG it wrote, remembered for one operation.
struct WrittenInvariant {
    std::string value;
};

// The memo key: the file's stamp and every patch field invariant() zeroes.
std::string writtenInvariantKey(const std::string& stamp, std::span<const CompactPCGPatch> patches) {
    // The patches' positions and widths are part of the key, because the same file has another
    // invariant for other fields. Their order counts too: the same patches in another order miss
    // the memo.
    std::string key = stamp;
    for (const CompactPCGPatch& patch : patches) {
        key += fmt::format("/{}:{}:{}", patch.bankBitOffset, patch.numberBitOffset, patch.numberWidth);
    }
    return key;
}

} // namespace

void rememberWrittenInvariant(const std::filesystem::path& file, ByteView data,
                              std::span<const CompactPCGPatch> patches, std::string invariant) {
    // Outside a FileHashScope there is nowhere to keep the value, and the call does nothing. The
    // other early exits are silent as well, so a caller must not count on finding the invariant
    // later.
    FileHashEvidence* evidence = FileHashScope::current();
    if (evidence == nullptr) {
        return;
    }
    FileStager::FileComparison comparison(file);
    const std::optional<std::string> stamp = comparison.stamp();
    if (!stamp) {
        return;
    }
    // The invariant belongs to `data`, so it is stored only when the file on disk holds the same
    // bytes. Asking for the stamp again afterwards rejects a file that changed during the
    // comparison.
    comparison.compare(data);
    if (comparison.matchesToEnd() && comparison.stamp() == stamp) {
        evidence->remember(writtenInvariantKey(*stamp, patches), WrittenInvariant{std::move(invariant)});
    }
}

// Gives nullopt outside a scope or when nothing was stored for this stamp and these patches; the
// caller then has to compute invariant() itself.
std::optional<std::string> rememberedInvariant(const std::string& stamp,
                                               std::span<const CompactPCGPatch> patches) {
    const FileHashEvidence* evidence = FileHashScope::current();
    if (evidence == nullptr) {
        return std::nullopt;
    }
    const std::optional<WrittenInvariant> remembered =
        evidence->remembered<WrittenInvariant>(writtenInvariantKey(stamp, patches));
    return remembered ? std::optional(remembered->value) : std::nullopt;
}

} // namespace tessaro::CompactPCGReferences
