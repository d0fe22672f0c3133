#pragma once

#include "PCG/PCGChunk.h"
#include "PCG/PCGObjectAddress.h"
#include "PCG/PCGSecondaryReader.h"
#include "Support/Bytes.h"

#include <vector>

namespace tessaro {

// One program record and the engine of the bank it came from, with the facts that planning and export
// ask of a program without decoding the whole record.
//
// The facts read fixed record offsets: on a record shorter than 4,960 bytes, which read() never gives,
// they throw std::out_of_range instead of reading past it.
struct PCGProgramMetadata {
    Bytes bytes; // the whole record, 4,960 bytes
    PCGProgramEngine engine = PCGProgramEngine::hd1;

    // The program at `address` in `data`, the buffer `root` was parsed from. The bank is the first child
    // of the first "PRG1" whose bank header carries the bank's code. Throws SampleReadError:
    // invalidReference for an address that is not a readable program or a file without "PRG1";
    // unsupportedLayout when no bank carries the code or the bank found is not one of 128 records of
    // 4,960 bytes in a "PBK1" (HD-1) or "MBK1" (EXi) chunk inside `data`.
    static PCGProgramMetadata read(const PCGObjectAddress& address, ByteView data, const PCGChunk& root);

    // read() into `program`, whose buffer takes the record without being allocated anew: for a caller
    // that reads program after program. On an error `program` is left as it was.
    static void read(const PCGObjectAddress& address, ByteView data, const PCGChunk& root,
                     PCGProgramMetadata& program);
    // The same record in place, a view into `data`, with the same checks and errors: for callers that
    // only read it and would otherwise copy 4,960 bytes per program.
    static ByteView recordView(const PCGObjectAddress& address, ByteView data, const PCGChunk& root);

    int oscillatorMode() const; // 0 one oscillator, 1 two; other values occur in damaged records
    int drumPattern() const;
    bool drumPatternIsUser() const;
    std::vector<int> karmaGEs() const;         // always exactly one number
    PCGObjectAddress drumTrackProgram() const; // as stored, not checked
    std::vector<int> pianoTypes() const;       // EXi slot 0 then 1, for each slot of the piano type
    // drumTrackProgram() of a program record's bytes, without copying them into a PCGProgramMetadata;
    // std::out_of_range for bytes too short to hold it.
    static PCGObjectAddress drumTrackProgram(ByteView record);

    // The sample references of the two EXi slots, slot 0 first, each slot's references in order; empty
    // for an HD-1 program. Throws SampleReadError as a whole, returning nothing: unsupportedLayout for
    // an instrument type it does not know, a slot whose type-specific bytes are out of range, or an EXi
    // record that is not 4,960 bytes; invalidReference for a bank identity SampleBankIdentity refuses.
    std::vector<PCGSecondarySample> exiSamples() const;

    // Whether Tone Adjust assignments can switch this program's sound source while it plays, so that its
    // resources cannot be settled from the record alone. Never throws: every doubtful input (a wrong
    // length, an unknown parameter or instrument type, a bank identity that does not parse) answers true.
    //
    // The common rule, on the assignment bytes of the 33 entries (bits 0–6 the parameter, bit 7 the
    // oscillator or EXi slot), judged against this record.
    bool toneAdjustChangesSampleSelection(ByteView assignments) const;
    // The rule on the program's own Tone Adjust.
    bool programToneAdjustChangesSampleSelection() const;
    // The same rule on a program record's bytes and its bank's engine, without copying them into a
    // PCGProgramMetadata.
    static bool programToneAdjustChangesSampleSelection(ByteView record, PCGProgramEngine engine);
    // The rule on the Tone Adjust of a combi timbre that plays this program, given its 188-byte block.
    bool combiToneAdjustChangesSampleSelection(ByteView timbreBlock) const;
    // The HD-1 pre-test, which needs no record: false only for exactly 33 assignments whose parameters
    // are all known to the HD-1 engine and none of which selects a multisample.
    static bool hd1ToneAdjustChangesSampleSelection(ByteView assignments);

    bool operator==(const PCGProgramMetadata&) const = default;
};

} // namespace tessaro
