/*
 * Lists the samples that a project's added wave sequences and drum kits refer to. Identities are
 * gathered first, in project order; each is then resolved through the redirects, and its record is
 * read from the source file and turned into one requirement per sample. A source is verified
 * before it is read, and an exception at any object ends the whole collection.
 */
#include "Transfer/SecondaryLibrarySamples.h"

#include "Document/DraftDependencyError.h"
#include "PCG/PCGChunkReader.h"
#include "PCG/PCGSecondaryReader.h"
#include "Project/SourceFingerprint.h"
#include "Transfer/PCGSamplingRAMRelocator.h"
#include "Transfer/PCGSecondaryTransferPlan.h"

#include <algorithm>
#include <map>
#include <unordered_set>

namespace tessaro::SecondaryLibrarySamples {

std::vector<PCGSampleRequirement> collect(const KronosProject& project) {
    std::vector<PCGSampleRequirement> requirements;
    if (!project.secondaryLibrary) {
        return requirements;
    }
    const SecondaryLibraryState& library = *project.secondaryLibrary;
    std::vector<SecondaryLibraryID> identities;
    std::unordered_set<SecondaryLibraryID> seen;
    // Repeats are dropped by identity before redirects are followed, so two identities that
    // resolve to the same object each produce its requirements.
    const auto visit = [&](const SecondaryLibraryID& id) {
        if (seen.insert(id).second) {
            identities.push_back(id);
        }
    };
    for (const SecondaryLibraryEntry& entry : library.entries) {
        visit(entry.identity);
    }
    for (const SecondaryLibraryRedirect& redirect : library.redirects) {
        visit(redirect.replacement);
    }

    std::map<UUID, SampleBankIdentity> samplingBanks; // asked once per source
    for (const SecondaryLibraryID& identity : identities) {
        const SecondaryLibraryID object = library.resolved(identity);
        const auto& sources = project.sources;
        const auto version = std::find_if(sources.begin(), sources.end(), [&](const SourceVersion& entry) {
            return entry.id == object.sourceID;
        });
        // The iterator test must come first, as the hint can be read only through a version that
        // was found.
        if (version == sources.end() || !version->pcgLocationHint) {
            throw DraftDependencyError::missingSource();
        }
        SourceFingerprint::verify(*version, *version->pcgLocationHint);
        const PCGFile file = PCGChunkReader::read(*version->pcgLocationHint);
        const PCGSecondaryKind kind = object.address.kind;
        const Bytes record = namingFile(*version->pcgLocationHint, [&] {
            return PCGSecondaryReader::record(object.address, file.data, file.root).bytes;
        });
        for (const PCGSecondarySample& sample : PCGSecondaryReader::samples(record, kind)) {
            SampleBankIdentity bank = sample.bank;
            if (bank.domain().kind == SampleBankIdentity::Domain::Kind::samplingRAM) {
                // The bank is asked for only when a sampling-RAM sample turns up, so a source
                // without one never needs it.
                auto known = samplingBanks.find(object.sourceID);
                if (known == samplingBanks.end()) {
                    known =
                        samplingBanks.emplace(object.sourceID, PCGSamplingRAMRelocator::bank(*version)).first;
                }
                // A scratch copy: only the returned bank is used, and `record` stays as it was
                // read for the next sample.
                Bytes copy = record;
                bank = PCGSamplingRAMRelocator::replaceAny(
                    copy, static_cast<std::int64_t>(sample.bankBitOffset), sample.bank, known->second);
            }
            // Source and owner are those of the resolved object, not of the identity that led to
            // it.
            requirements.push_back({object.sourceID, sampleOwner(object.address), bank, sample.number,
                                    kind == PCGSecondaryKind::drumKit});
        }
    }
    return requirements;
}

} // namespace tessaro::SecondaryLibrarySamples
