// The record readers on an edited PCG file: program zones and metadata, combi timbres, wave-sequence
// resolution and the secondary (drum-kit and wave-sequence) records with their sample references.
#include "Fuzz/FuzzTarget.h"
#include "Fuzz/PCGEdits.h"
#include "PCG/PCGChunkReader.h"
#include "PCG/PCGCombiReader.h"
#include "PCG/PCGProgramMetadata.h"
#include "PCG/PCGProgramReader.h"
#include "PCG/PCGSecondaryReader.h"
#include "PCG/PCGWaveSequenceBankReader.h"

using namespace tessaro;

// Builds the edited file, reads its chunk tree once and runs every record reader on that same tree
// and byte view. The file object stands outside the lambda because the view is valid only while it
// lives. A tree that is refused ends the input, since all the readers need the root.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const fuzz::PCGEditedFile file({data, size});
    return fuzz::expectingTypedErrors([&] {
        const ByteView bytes = file.bytes();
        const PCGChunk root = PCGChunkReader::read(bytes);
        // Each reader gets its own error scope, so a typed refusal by one, say for bank 17, still
        // lets bank 18 and the later readers run.
        const auto attempt = [](auto&& read) { fuzz::expectingTypedErrors(read); };
        for (const std::int64_t bank : {17, 18}) {
            attempt([&] { PCGProgramReader::zones(root, bytes, bank, 3); });
            attempt([&] {
                PCGProgramMetadata::read(PCGObjectAddress{PCGObjectKind::program, bank, 3}, bytes, root);
            });
        }
        attempt([&] { PCGCombiReader::timbres(root, bytes, 7, 3); });
        attempt([&] { PCGWaveSequenceBankReader::resolve(root, bytes, 150); });
        for (const auto kind : {PCGSecondaryKind::drumKit, PCGSecondaryKind::waveSequence}) {
            attempt([&] {
                const PCGSecondaryAddress address =
                    PCGSecondaryAddress::fromNumeric(kind, kind == PCGSecondaryKind::drumKit ? 40 : 150);
                // Both calls share one attempt because the sample scan needs the record's bytes: a
                // refused record skips it.
                const PCGSecondaryRecord record = PCGSecondaryReader::record(address, bytes, root);
                PCGSecondaryReader::samples(record.bytes, kind);
            });
        }
    });
}
