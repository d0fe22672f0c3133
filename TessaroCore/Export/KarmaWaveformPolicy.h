#pragma once

#include "Document/KronosProject.h"
#include "PCG/PCGObjectAddress.h"
#include "Support/Bytes.h"
#include "Transfer/PCGSecondaryTransferPlan.h"

#include <filesystem>
#include <optional>
#include <string_view>

namespace tessaro {

// Whether an exported sound is played as a sound of its own (a combi, or a program a set-list slot plays
// directly) or only inside combis.
enum class SoundUse { performance, insideCombisOnly };

// How an export treats the KARMA waveform send filter (bit 7 of the byte at 1,833 + 744 × m of module m;
// one module in a program, four in a combi): exported unchanged, or switched off in the exported new
// sounds, every other KARMA setting kept. Stored as its raw text ("preserve", "omitWaveformChanges"),
// among others under "karmaWaveformPolicy" of an export folder's "VerificationPlan.json". A plain value;
// every operation is safe from any thread.
class KarmaWaveformPolicy {
public:
    enum class Case { preserve, omitWaveformChanges };

    // The note a resolved KARMA dynamic reference carries.
    static constexpr std::string_view kResolvedNote =
        "Ausdrücklich gewählte Exportoption: KARMA-Wellenform-Sendefilter wird nur im exportierten Klang "
        "abgeschaltet; übrige KARMA-Daten bleiben erhalten";

    static KarmaWaveformPolicy preserve() { return KarmaWaveformPolicy(Case::preserve); }
    static KarmaWaveformPolicy omitWaveformChanges() {
        return KarmaWaveformPolicy(Case::omitWaveformChanges);
    }
    // Exactly one of the two raw texts; anything else gives no policy.
    static std::optional<KarmaWaveformPolicy> fromRawValue(std::string_view text) noexcept;

    Case policyCase() const noexcept { return case_; }
    std::string_view rawValue() const noexcept;

    // The record to write for a program or combi of `kind`: with omitWaveformChanges and a sound played as
    // a performance, the filter bits of all its modules cleared and nothing else changed; otherwise the
    // record unchanged. PCGProjectWriteError invalidSnapshot, under either policy, for a record that is not
    // 4,960 bytes (program) or 7,810 bytes (combi).
    Bytes apply(ByteView record, PCGObjectKind kind, SoundUse use) const;

    // The transfer plan with every "dynamicReferences" requirement whose address contains "/KARMA"
    // verified with kResolvedNote (also one verified already), under omitWaveformChanges; unchanged
    // under preserve. Order, ids, sources, families, addresses and every other requirement stay. Cannot
    // fail.
    PCGSecondaryTransferPlan assess(PCGSecondaryTransferPlan plan) const;

    // Proves from the export folder `directory` that the policy its "VerificationPlan.json" records held:
    // under omitWaveformChanges every placed combi, and every placed program that a slot of the project's
    // draft set lists (laid from "startSetlist" on) plays directly in "Candidate.PCG", has every filter
    // off. Without a recorded policy, or under preserve, nothing more is read.
    //
    // PortableProjectError invalidPackage for a covered record with a filter on. The errors of reading and
    // decoding the plan (a missing "startSetlist" or "placements", an unknown policy text or kind), of
    // reading the PCG and of locating a placed record (PCGSetListError) pass through.
    static void verifyReport(const KronosProject& project, const std::filesystem::path& directory);

    bool operator==(const KarmaWaveformPolicy&) const = default;

private:
    explicit KarmaWaveformPolicy(Case policyCase) : case_(policyCase) {}

    Case case_;
};

} // namespace tessaro
