/*
 * Turns a zone's bank id and multisample number into an entry of a sample bank on disk. resolve
 * first turns away zones whose sound is not in a local bank, without opening a file; chooseBank
 * then picks the PCG, and the bank beside it is read and searched for the number. For user banks
 * the id in the load script is what decides a match, not the file's name or folder. Nothing is
 * kept between calls.
 */
#include "SampleBanks/ProgramMultisampleResolver.h"

#include "Samples/KSCSamplingReader.h"
#include "Samples/SampleBankIdentity.h"
#include "Support/Cancellation.h"
#include "Support/Paths.h"

#include <algorithm>
#include <fmt/format.h>
#include <optional>

namespace tessaro::ProgramMultisampleResolver {

namespace {

namespace fs = std::filesystem;

constexpr int kDirectMultisampleMode = 1;

// The bank UUID in the load script beside `resolvedPCG`; absent when it cannot be read or parsed.
std::optional<std::string> scriptBankUUID(const fs::path& resolvedPCG) {
    fs::path script = resolvedPCG;
    script.replace_extension("KSC");
    try {
        return KSCSamplingReader::readBankUUID(script);
    } catch (const Cancelled&) {
        // Cancellation has to end the search; caught by the handler below, it would count as a
        // script without a bank.
        throw;
    } catch (const std::exception&) {
        return std::nullopt; // a script that cannot be read carries no bank
    }
}

// The script's id is brought into canonical form before the comparison, so `canonicalHex` must be
// canonical already.
bool carriesBank(const fs::path& resolvedPCG, const std::string& canonicalHex) {
    const std::optional<std::string> uuid = scriptBankUUID(resolvedPCG);
    return uuid.has_value() && canonicalBankText(*uuid) == canonicalHex;
}

fs::path chooseBank(const SampleBankIdentity& bank, const fs::path& sourcePCG,
                    const std::vector<fs::path>& candidates) {
    const fs::path own = Paths::resolved(sourcePCG);
    // A sampling-RAM bank belongs to the source itself: any readable bank id beside the PCG is
    // enough, it is not compared with the zone's, and the candidates are not consulted.
    if (bank.domain().kind == SampleBankIdentity::Domain::Kind::samplingRAM) {
        if (!scriptBankUUID(own).has_value()) {
            throw MultisampleLinkError::unavailable(
                "Die Sampling-RAM-Bank ist der Quelle noch nicht eindeutig zugeordnet.");
        }
        return own;
    }
    // The source's own bank wins even if candidates carry the same id, so the ambiguity below can
    // arise only among the candidates.
    if (carriesBank(own, bank.canonicalHex())) {
        return own;
    }
    std::vector<fs::path> matches;
    for (const fs::path& candidate : candidates) {
        // Links are resolved before the duplicate check; otherwise two paths to one PCG would
        // count as two banks and make the choice ambiguous.
        const fs::path resolved = Paths::resolved(candidate);
        if (std::ranges::find(matches, resolved) == matches.end() && carriesBank(resolved, bank.canonicalHex())) {
            matches.push_back(resolved);
        }
    }
    if (matches.empty()) {
        throw MultisampleLinkError::unavailable("Die passende lokale Samplebank wurde nicht gefunden.");
    }
    if (matches.size() > 1) {
        throw MultisampleLinkError::unavailable(
            "Mehrere Quellen verwenden diese Bankkennung. Die Quelle ist nicht eindeutig.");
    }
    return matches.front();
}

} // namespace

ResolvedProgramMultisample resolve(const PCGZoneReference& zone, const fs::path& sourcePCG,
                                   const std::vector<fs::path>& candidates) {
    if (zone.mode != kDirectMultisampleMode) {
        throw MultisampleLinkError::unavailable("Diese Zone verweist nicht direkt auf ein Multisample.");
    }
    const SampleBankIdentity bank(zone.bankIdentityHex);
    switch (bank.domain().kind) {
    case SampleBankIdentity::Domain::Kind::rom:
        throw MultisampleLinkError::unavailable(
            "Interner ROM-Klang: Die Audiodaten liegen im Kronos und sind nicht in der PCG enthalten.");
    case SampleBankIdentity::Domain::Kind::exs:
        throw MultisampleLinkError::unavailable(
            fmt::format("EXs{}: Für die Vorschau sind die lokalen Audiodateien dieser Library erforderlich.",
                        bank.domain().exsNumber));
    case SampleBankIdentity::Domain::Kind::samplingRAM:
    case SampleBankIdentity::Domain::Kind::user:
        break;
    }
    const fs::path pcgURL = chooseBank(bank, sourcePCG, candidates);
    throwIfCancelled();
    const std::int64_t number = zone.multisampleIndexCandidate;
    const SampleBrowserBank local = SampleBrowserBank::read(pcgURL, number);
    // The bank was read with this number, but the entry is still looked up by it, so a missing
    // number ends in an error instead of another multisample.
    const auto found = std::ranges::find_if(local.multisamples, [&](const SampleBrowserMultisample& multisample) {
        return multisample.number == number;
    });
    if (found == local.multisamples.end()) {
        throw MultisampleLinkError::unavailable(
            fmt::format("Multisample {} fehlt in der zugehörigen lokalen Bank.", number));
    }
    return {pcgURL, canonicalBankText(local.uuid), *found};
}

} // namespace tessaro::ProgramMultisampleResolver
