#pragma once

#include "CompactExport/CompactSamplePlan.h"
#include "CompactExport/CompactSetManifest.h"
#include "PCG/PCGBankLookup.h"
#include "PCG/PCGChunk.h"
#include "PCG/PCGObjectAddress.h"
#include "PCG/PCGSecondaryAddress.h"
#include "PCG/PlayedSecondaryError.h"
#include "Samples/SampleBankIdentity.h"
#include "Support/Bytes.h"
#include "Support/Error.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <vector>

namespace tessaro {

// One sample reference found in a PCG file. Bit offsets are absolute in the whole file: bit n is bit
// n mod 8 (0 the least significant) of byte n div 8, and a field holds its value least significant bit
// first, so it may start inside a byte and run across bytes.
struct CompactPCGReference {
    std::string owner; // "program/<bank>/<index>", "waveSequence/<bank>/<index>" or "drumKit/<bank>/<index>"
    SampleBankIdentity bank;    // as stored at bankBit
    std::int64_t number = 0;    // as stored at numberBit
    bool drum = false;          // held by a drum kit: a drum-sample number, else a multisample number
    std::int64_t bankBit = 0;   // of the 128-bit bank identity
    std::int64_t numberBit = 0; // of the number field
    std::int64_t width = 0;     // of the number field: 16, or 14 in EXi programs

    bool operator==(const CompactPCGReference&) const = default;
};

// Finding, rewriting and proving the sample references of a PCG held in memory, for a set whose local
// samples moved into new compact banks. Stateless; any thread; every operation works on its own copy or on
// the bytes it is given.
namespace CompactPCGReferences {

// The record of program or combi `address` in `data`, the bytes `root` was parsed from: its bank chunk
// (a node of `root`) and file offset. The bank is found by its bank code alone, so HD-1 and EXi banks
// alike. CompactExportError invalidOutput for an address no PCG holds, a missing container or bank, a
// record size other than 4,960 (programs) or 7,810 (combis), and a record beyond its bank or beyond `data`,
// all before any record byte is read.
PCGRecordLocation locate(const PCGObjectAddress& address, ByteView data, const PCGChunk& root);

// Every sample reference of `programs` (duplicates once, visited in address order whatever the given
// order) and then of the wave sequences and drum kits they play together with `secondaryRoots` (each once,
// drum kits before wave sequences, by flat number). HD-1 programs give their multisample zones (all eight
// per oscillator) or, in a drum mode, the drum kit of zone 0 of each oscillator; EXi programs the samples
// of their two slots.
// Throws the PCGReadError of a file that does not parse; CompactExportError invalidOutput as locate()
// does; CompactExportError unresolved "Unbekannter Oszillatormodus" for an HD-1 oscillator mode other
// than 0, 1, 2 and 5 and "Unbekannte Sample-Zone" for a zone of type 3; SampleReadError invalidReference
// for a wave-sequence or drum-kit number beyond the file's numbering and for a bank identity of a program
// that is no bank id; PlayedSecondaryError for a wave sequence or drum kit whose references cannot be read;
// and the errors of the program and secondary record readers.
std::vector<CompactPCGReference> collect(ByteView data, std::span<const PCGObjectAddress> programs,
                                         std::span<const PCGSecondaryAddress> secondaryRoots);
// The same, and also the references of the wave sequences and drum kits of `unplayed` that neither the
// programs nor the roots reach, in the one order of all of them: records a set carries although none of
// its sounds plays them. Such a record whose references cannot be read (an empty place of zeros, whose
// bank id is no bank id) is passed over: nothing loads what it names, so it may not block anything.
std::vector<CompactPCGReference> collect(ByteView data, std::span<const PCGObjectAddress> programs,
                                         std::span<const PCGSecondaryAddress> secondaryRoots,
                                         std::span<const PCGSecondaryAddress> unplayed);

// The `width`-bit field at bit `bit` as a non-negative number. CompactExportError invalidOutput unless
// the bit is not negative, the width is 1–16 and the field lies inside `data`.
std::int64_t value(ByteView data, std::int64_t bit, std::int64_t width);

// Writes `fieldValue` into the field, leaving every other bit as it was. CompactExportError invalidOutput,
// with `data` unchanged, for a negative value, one that needs more than `width` bits, and any field value()
// refuses (so a width of 0 too).
void set(std::span<std::uint8_t> data, std::int64_t bit, std::int64_t width, std::int64_t fieldValue);

struct Rewrite {
    Bytes data;                           // the PCG with every rewritten reference and checksum
    std::vector<CompactPCGPatch> patches; // one per rewritten reference, in collect() order
};

// The PCG with every reference collect() finds moved into the compact banks of `samples`: a reference into
// a user bank that is not in `retainingBanks` (canonical 32-digit ids) gets the target bank of the plan
// whose selected bank it names, with its own stereo bit, and its number's new number there. ROM and EXs
// references and those into retained banks stay untouched. The checksums of the "PBK1", "MBK1", "WBK1" and
// "DBK1" chunks are renewed and the result is fully validated. `data` is not changed.
// Throws as collect(); CompactExportError unresolved "Keine Zielzuordnung für <owner>, Sample <n>" for a
// sampling-RAM reference and for a bank or number the plan does not map (or an unusable target id);
// invalidOutput for a target number too wide for its field; SampleReadError invalidReference when a bank
// field no longer holds the identity read or the target is no mono user bank; the set-list validation's
// errors.
Rewrite transform(ByteView data, std::span<const PCGObjectAddress> programs, const CompactSamplePlan& samples,
                  const std::set<std::string>& retainingBanks,
                  std::span<const PCGSecondaryAddress> secondaryRoots);
// The same, rewriting the caller's buffer, which becomes the result's data: a whole file is not copied.
Rewrite transform(Bytes&& data, std::span<const PCGObjectAddress> programs, const CompactSamplePlan& samples,
                  const std::set<std::string>& retainingBanks,
                  std::span<const PCGSecondaryAddress> secondaryRoots);

// Sets the checksum byte of every "PBK1", "MBK1", "WBK1" and "DBK1" chunk to the sum of its payload,
// visiting each chunk before its children. The PCGReadError of a file that does not parse.
void renewChecksums(std::span<std::uint8_t> data);

// The SHA-256 (64 lower-case digits) of `data` with the bank identity and number field of every patch and
// the checksum byte of every "PBK1", "MBK1", "WBK1" and "DBK1" chunk zeroed: a PCG before and after
// transform() gives the same value with the same patches, any other change gives another. `data` is not
// changed. CompactExportError invalidOutput for a patch whose fields do not fit `data`; the PCGReadError
// of a file that does not parse.
std::string invariant(ByteView data, std::span<const CompactPCGPatch> patches);

// Whether invariant(first, patches) equals invariant(second, patches), told by comparing the bytes the two
// digests would be taken of instead of taking them. The errors of invariant(), for `first` before `second`.
bool sameInvariant(ByteView first, ByteView second, std::span<const CompactPCGPatch> patches);

// Remembers `invariant` in the running operation's FileHashScope as invariant() of the PCG file `file`
// under `patches`, for a writer that has just written `data` there and knows its invariant: the file is
// read back and compared with `data`, and only a file that holds exactly those bytes and keeps its stamp
// (FileHashScope::operationStamp) meanwhile is remembered. Nothing without a scope or a stamp. FileError
// for a file that cannot be read.
void rememberWrittenInvariant(const std::filesystem::path& file, ByteView data,
                              std::span<const CompactPCGPatch> patches, std::string invariant);

// The invariant rememberWrittenInvariant() kept for a file of operation stamp `stamp` under `patches` in
// the running operation; absent without a scope, for another stamp and for other patch fields.
std::optional<std::string> rememberedInvariant(const std::string& stamp,
                                               std::span<const CompactPCGPatch> patches);

} // namespace CompactPCGReferences

} // namespace tessaro
