/*
 * Compares the support databases and the KGE file of each selected source with the target and the
 * retained KGE bytes, and turns every outcome into a requirement. `inspect` parses the target
 * once, then takes one source at a time between two fingerprint checks, cutting out the chunks
 * with `wholeChunk` and judging the KGE with `sameKGE`. A difference only leaves a requirement
 * unverified and changes its message; unreadable PCGs and changed sources throw.
 */
#include "Export/ProjectSupportBankAudit.h"

#include "Document/DraftDependencyError.h"
#include "PCG/PCGChunk.h"
#include "PCG/PCGChunkReader.h"
#include "Project/SourceFingerprint.h"
#include "Samples/KGEBankReader.h"
#include "Support/Cancellation.h"
#include "Support/Error.h"
#include "Support/Files.h"

#include <algorithm>
#include <array>
#include <fmt/format.h>
#include <string_view>

namespace tessaro {

namespace {

// The tag is both the chunk to look for and the start of the requirement's address, so changing it
// also changes the ids in the result.
struct SupportDatabase {
    std::string_view tag;
    ExportRequirementFamily family;
};

constexpr std::array<SupportDatabase, 3> kDatabases{{
    {"DKT1", ExportRequirementFamily::drumKit},
    {"WSQ1", ExportRequirementFamily::waveSequence},
    {"DPI1", ExportRequirementFamily::drumTrack},
}};

// A KGE file is far smaller than a PCG; the PCG limit bounds what is read here.
constexpr std::size_t kMaximumKGEBytes = PCGChunkReader::kMaximumFileBytes;

// The chunk's header and payload as they lie in the file, or nothing when the root has no such child.
std::optional<ByteView> wholeChunk(const PCGFile& file, std::string_view tag) {
    // Searches the root's direct children only and takes the first match. The returned view
    // borrows the file's bytes, so the `PCGFile` must outlive it.
    const auto found = std::find_if(file.root.children.begin(), file.root.children.end(),
                                    [&](const PCGChunk& chunk) { return chunk.tag == tag; });
    if (found == file.root.children.end())
        return std::nullopt;
    // The offset counts from the header, so without the header bytes in the length the end of the
    // payload would go uncompared.
    return ByteView(file.data).subspan(found->offset,
                                       PCGChunk::kHeaderBytes + std::size_t{found->payloadBytes});
}

// Compares the bytes before parsing, so a differing file is rejected without being interpreted.
// Without retained bytes the disk is not touched.
bool sameKGE(const std::filesystem::path& kge, const std::optional<Bytes>& retained) {
    if (!retained)
        return false;
    try {
        const Bytes bytes = readWholeFile(kge, kMaximumKGEBytes);
        if (bytes != *retained)
            return false;
        // Called for its exceptions alone: a file that equals the retained bytes but is no valid
        // KGE does not count as kept.
        KGEBankReader::read(kge);
        return true;
    } catch (const Cancelled&) {
        // Stands ahead of the general handler, so a cancellation ends the audit instead of being
        // reported as a differing KGE.
        throw;
    } catch (const std::exception&) {
        // Missing, unreadable or invalid: the KGE simply does not count as kept.
        return false;
    }
}

} // namespace

std::vector<ExportRequirement> ProjectSupportBankAudit::inspect(const KronosProject& project,
                                                                const std::set<UUID>& sourceIDs,
                                                                const std::filesystem::path& targetURL,
                                                                const std::optional<Bytes>& retainedKGE) {
    const std::shared_ptr<const PCGFile> target = PCGChunkReader::readShared(targetURL);
    std::vector<ExportRequirement> requirements;
    // An id in `sourceIDs` that no project source carries yields neither a requirement nor an
    // error.
    for (const auto& source : project.sources) {
        if (sourceIDs.count(source.id) == 0)
            continue;
        throwIfCancelled();
        if (!source.pcgLocationHint)
            throw DraftDependencyError::missingPCGPath();
        const std::filesystem::path pcg(*source.pcgLocationHint);
        SourceFingerprint::verify(source, pcg);
        const std::shared_ptr<const PCGFile> file = PCGChunkReader::readShared(pcg);
        const std::string owner = source.id.toString();
        for (const auto& database : kDatabases) {
            const auto mine = wholeChunk(*file, database.tag);
            const auto theirs = wholeChunk(*target, database.tag);
            // Comparing with both end iterators also compares the lengths, so a chunk that is
            // merely the beginning of the other is different.
            const bool same =
                mine && theirs && std::equal(mine->begin(), mine->end(), theirs->begin(), theirs->end());
            const std::string tag(database.tag);
            // The source id leads the requirement's id, which keeps the same database of two
            // sources apart.
            requirements.push_back(
                {owner + "/" + std::string(toString(database.family)) + "/" + tag + "-retained", source.id,
                 database.family, tag + "-retained", same,
                 same ? fmt::format("{}: gesamte Datenbank bytegleich zur bewahrten Basis; "
                                    "Sample-/Verwendungsprüfung bleibt separat",
                                    tag)
                      : fmt::format(
                            "{}: Datenbank unterscheidet sich von der Basis; benötigte Einträge können "
                            "noch nicht konfliktfrei übertragen werden",
                            tag)});
        }
        // The KGE is expected beside the PCG under the same stem: `Live.PCG` leads to `Live.KGE`.
        std::filesystem::path kge = pcg;
        kge.replace_extension("KGE");
        const bool keptKGE = sameKGE(kge, retainedKGE);
        requirements.push_back(
            {owner + "/karma/KGE-retained", source.id, ExportRequirementFamily::karma, "KGE-retained",
             keptKGE,
             keptKGE
                 ? "Vollständige KGE-Datei bytegleich zur Basis; alle GE-/Template-Plätze bleiben erhalten"
                 : "KGE fehlt oder unterscheidet sich von der Basis; User-GE-/Template-Übernahme und "
                   "Neuzuordnung fehlen"});
        // A source that changed during the comparison throws here, and the requirements gathered
        // for earlier sources are lost with it.
        SourceFingerprint::verify(source, pcg);
    }
    return requirements;
}

} // namespace tessaro
