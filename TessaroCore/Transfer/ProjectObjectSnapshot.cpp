/*
 * Tests a snapshot's record sizes and addresses against what the target writer accepts and
 * collects a reason for each test that fails.
 */
#include "Transfer/ProjectObjectSnapshot.h"

#include "PCG/PCGCombiReader.h"
#include "PCG/PCGProgramReader.h"

namespace tessaro {

std::vector<std::string> ProjectObjectSnapshot::writerBlockers() const {
    std::vector<std::string> blockers;
    // The source's kind sets the size for both records, and anything that is not a program is
    // measured as a combi. A program with a 7,810-byte target record is therefore refused.
    const std::size_t recordBytes = placement.sourceAddress.kind == PCGObjectKind::program
                                        ? PCGProgramReader::kRecordBytes
                                        : PCGCombiReader::kRecordBytes;
    if (sourceBytes.size() != recordBytes || targetBytes.size() != recordBytes) {
        blockers.emplace_back("Datensatzgröße liegt außerhalb des belegten Schreibprofils");
    }
    // Tested even after a size failure, so both reasons can appear together.
    if (!placement.sourceAddress.isSupportedSource() || !placement.targetAddress.isSupportedTarget() ||
        placement.sourceAddress.kind != placement.targetAddress.kind) {
        blockers.emplace_back("Quell- oder Zieladresse liegt außerhalb des Schreibprofils");
    }
    return blockers;
}

} // namespace tessaro
