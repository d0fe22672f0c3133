/*
 * Turns the blocking issues of one planning pass into a batch by walking them once, in order, with
 * a Chooser that gathers settings, decisions, policy and actions in `batch_`. The first rule that
 * fits takes an issue: KARMA references change the policy, Tone Adjust the tone choices, additions
 * get a decision, and the rest goes to slot omission. Later issues see what earlier ones changed,
 * so a slot already omitted is not picked again by that last rule. The project is only read, and
 * its dependency analysis is built when an issue without uses first needs it.
 */
#include "Dependencies/DraftDependencyAnalyzer.h"
#include "EasyExport/EasyExport.h"
#include "Support/Error.h"

#include <algorithm>
#include <fmt/format.h>
#include <optional>
#include <set>

namespace tessaro {

namespace {

using Family = ExportRequirementFamily;
using Kind = EasyExportAction::Kind;

// Sorting has to come first, since std::unique drops only neighbouring repeats: {B, A, B} becomes
// {A, B}.
std::vector<std::string> sortedUnique(std::vector<std::string> names) {
    std::ranges::sort(names);
    names.erase(std::unique(names.begin(), names.end()), names.end());
    return names;
}

bool contains(std::string_view text, std::string_view piece) {
    return text.find(piece) != std::string_view::npos;
}

// The address under which a Tone Adjust requirement names the case's owner (and timbre, as stored).
std::string toneKey(const ToneReviewCase& toneCase) {
    // disableTones compares this text with the requirement's address as a whole, so it must match
    // character for character. The timbre is not raised by one as in the names shown to the user:
    // bank 2, index 5, timbre 0 ends in "/2/5/ToneAdjust-Timbre0".
    std::string key = fmt::format("{}/{}/{}/ToneAdjust", toString(toneCase.owner.kind), toneCase.owner.bankID,
                                  toneCase.owner.index);
    if (toneCase.timbre) {
        key += fmt::format("-Timbre{}", *toneCase.timbre);
    }
    return key;
}

// The issue's sounds all come from outside the whole-set base: what the project adds to the target.
bool isAddition(const ExportPreparationIssue& issue, const std::optional<UUID>& base) {
    // none_of is true for an empty list, so without this test an issue without uses would count as
    // an addition and reach decide() with nothing to name.
    if (issue.uses.empty()) {
        return false;
    }
    return std::ranges::none_of(issue.uses, [&](const ExportIssueUse& use) { return use.sourceID == base; });
}

// The families for which omitSlots may leave slots out. A family not listed, also one added later,
// falls to the default and its issue changes nothing in the batch.
bool omitsSlotsOf(Family family) {
    switch (family) {
    case Family::sampleBank:
    case Family::externalBank:
    case Family::karma:
    case Family::waveSequence:
    case Family::drumKit:
    case Family::drumTrack:
    case Family::engine:
    case Family::dynamicReferences:
        return true;
    default:
        return false;
    }
}

// One decision of the choice: what it has made so far, walking the issues in order.
class Chooser {
public:
    // Keeps references to the issues, controllers and project, so all three must outlive the
    // Chooser.
    Chooser(const std::vector<ExportPreparationIssue>& issues, const std::vector<ToneReviewCase>& controllers,
            const KronosProject& project, KarmaWaveformPolicy policy)
        : issues_(issues), controllers_(controllers), project_(project), base_(project.fullSetBaseSourceID) {
        // Starting from the stored settings keeps the tone choices and omitted slots of earlier
        // passes; a project without a review starts from the defaults.
        batch_.settings = project.exportReview.value_or(ExportReviewSettings{});
        batch_.policy = policy;
    }

    EasyExportBatch run() {
        for (std::size_t index = 0; index < issues_.size(); ++index) {
            choose(index);
        }
        // A member is not moved by a plain return, hence the explicit move. It leaves `batch_`
        // spent, so a Chooser is good for one run.
        return std::move(batch_);
    }

private:
    void choose(std::size_t index) {
        const ExportPreparationIssue& issue = issues_[index];
        const ExportRequirement& requirement = issue.requirement;
        const bool dynamic = requirement.family == Family::dynamicReferences;
        // Returns even when the policy was already switched, so a KARMA reference never goes on to
        // omit slots.
        if (dynamic && contains(requirement.address, "/KARMA")) {
            switchKarmaWaveformsOff(issue);
            return;
        }
        const bool toneAdjust = dynamic && contains(requirement.address, "ToneAdjust");
        // Without a matching tone case the issue goes on: an addition to decide(), anything else
        // to omitSlots().
        if (toneAdjust && disableTones(requirement)) {
            return;
        }
        const bool addition = isAddition(issue, base_);
        const bool bank = requirement.family == Family::sampleBank || requirement.family == Family::externalBank;
        // A single use from the base makes `addition` false; such an issue is not decided as a
        // whole but passes to the slot rules below.
        if (addition && (bank || toneAdjust)) {
            decide(issue);
            return;
        }
        // Reached only when the bank is not an addition, for example a "local" issue without uses.
        // Going on to omitSlots would then pick every slot of the source, although the other issue
        // may need far less.
        if (requirement.family == Family::sampleBank && requirement.address == "local" &&
            coveredByOtherBank(index)) {
            return;
        }
        omitSlots(issue);
    }

    void switchKarmaWaveformsOff(const ExportPreparationIssue& issue) {
        // The policy also marks that the action has been reported: once it is set, by the caller
        // or by an earlier issue, no second action follows.
        if (batch_.policy == KarmaWaveformPolicy::omitWaveformChanges()) {
            return;
        }
        batch_.policy = KarmaWaveformPolicy::omitWaveformChanges();
        std::vector<std::string> owners;
        for (const ExportIssueUse& use : issue.uses) {
            owners.push_back(use.ownerName);
        }
        add(issue.requirement, "/disableKarma", Kind::disableKarma, std::move(owners));
    }

    // Whether some tone case with controls is the requirement's: each is then switched off.
    bool disableTones(const ExportRequirement& requirement) {
        bool matched = false;
        for (const ToneReviewCase& toneCase : controllers_) {
            // A case without offsets does not count as a match, so an issue that has only such
            // cases is still open to the later rules.
            if (!requirement.sourceID || toneCase.sourceID != *requirement.sourceID ||
                toneKey(toneCase) != requirement.address || toneCase.offsets.empty()) {
                continue;
            }
            matched = true;
            ExportReviewSettings& settings = batch_.settings;
            // Only the plain disable is entered in `automaticToneIDs`; a forced one is recorded by
            // its tone choice and its action alone.
            if (toneCase.canDisable) {
                settings.toneChoices[toneCase.id] = ToneReviewChoice::disable;
                std::vector<std::string> automatic = settings.automaticToneIDs.value_or(std::vector<std::string>{});
                automatic.push_back(toneCase.id);
                settings.automaticToneIDs = sortedUnique(std::move(automatic));
            } else {
                settings.toneChoices[toneCase.id] = ToneReviewChoice::forceDisable;
            }
            // The last field is true only for the forced kind, whereas add() sets it for all its
            // actions.
            batch_.actions.push_back(
                {toneCase.id + (toneCase.canDisable ? "/disableTone" : "/forceDisableTone"),
                 toneCase.canDisable ? Kind::disableTone : Kind::forceDisableTone, toneCase.sourceID,
                 requirement.address, {toneCase.name}, !toneCase.canDisable});
        }
        return matched;
    }

    // Takes the narrowest means the issue offers: its sample zones, else its timbres, else whole
    // slots. Each branch ends the method, so one issue gets exactly one decision and one action.
    void decide(const ExportPreparationIssue& issue) {
        std::vector<std::string> names;
        if (!issue.sampleZones.empty()) {
            for (const ExportIssueSampleZone& zone : issue.sampleZones) {
                // Oscillators and zones count from 0 in the data and from 1 in the text:
                // oscillator 0, zone 2 reads "OSC 1 · Zone 3".
                names.push_back(fmt::format("{} · {} {} · Zone {}", zone.programName, zone.exi ? "EXi" : "OSC",
                                            zone.oscillator + 1, zone.zone + 1));
            }
            batch_.decisions.push_back({issue, ExportIssueAction::sampleZonesOff});
            add(issue.requirement, "/sampleZonesOff", Kind::sampleZonesOff, std::move(names));
            return;
        }
        // One use with a timbre is enough to choose `off` for the issue; uses without one are
        // merely not named.
        for (const ExportIssueUse& use : issue.uses) {
            if (use.timbre) {
                names.push_back(fmt::format("{} · Timbre {}", use.ownerName, *use.timbre + 1));
            }
        }
        if (!names.empty()) {
            batch_.decisions.push_back({issue, ExportIssueAction::off});
            add(issue.requirement, "/timbresOff", Kind::timbresOff, std::move(names));
            return;
        }
        // `names` is still empty here, and isAddition has made sure of at least one use, so the
        // action names at least one slot.
        for (const ExportIssueUse& use : issue.uses) {
            names.push_back(use.slot.name);
        }
        batch_.decisions.push_back({issue, ExportIssueAction::omit});
        add(issue.requirement, "/omitAddition", Kind::omitAddition, std::move(names));
    }

    // A "local" sample bank of a source whose bank is named, with zones or uses, by another issue: that
    // issue resolves it.
    bool coveredByOtherBank(std::size_t index) const {
        const ExportRequirement& requirement = issues_[index].requirement;
        // Two "local" issues of one source never cover each other, because a "local" address does
        // not count as the other bank.
        for (std::size_t other = 0; other < issues_.size(); ++other) {
            const ExportPreparationIssue& issue = issues_[other];
            if (other != index && issue.requirement.family == Family::sampleBank &&
                issue.requirement.sourceID == requirement.sourceID && issue.requirement.address != "local" &&
                (!issue.sampleZones.empty() || !issue.uses.empty())) {
                return true;
            }
        }
        return false;
    }

    void omitSlots(const ExportPreparationIssue& issue) {
        const ExportRequirement& requirement = issue.requirement;
        // This also guards the dereferences of `sourceID` below and in picks().
        if (!omitsSlotsOf(requirement.family) || !requirement.sourceID || requirement.sourceID == base_) {
            return;
        }
        std::vector<UUID>& omitted = batch_.settings.omittedSlots;
        std::vector<UUID> picked;
        std::vector<std::string> names;
        // Picks are gathered apart and added after the loop, so `omitted` does not change while it
        // is being searched.
        for (const DraftSlot* slot : project_.analysisSlots()) {
            if (slot->sourceID != *requirement.sourceID || std::ranges::find(omitted, slot->id) != omitted.end()) {
                continue;
            }
            if (picks(issue, *slot)) {
                picked.push_back(slot->id);
                names.push_back(slot->name);
            }
        }
        // Without a pick there is no action, so an action from here stands for at least one newly
        // omitted slot.
        if (picked.empty()) {
            return;
        }
        omitted.insert(omitted.end(), picked.begin(), picked.end());
        // Ordering by text puts equal ids side by side for std::unique and keeps the stored order
        // independent of the order of the issues.
        std::ranges::sort(omitted, {}, [](const UUID& id) { return id.toString(); });
        omitted.erase(std::unique(omitted.begin(), omitted.end()), omitted.end());
        add(requirement, "/omitAddition", Kind::omitAddition, std::move(names));
    }

    // Known uses decide alone. Without them the address is read as kind, bank and index, further
    // parts being ignored, and the slot is picked when its demands include that object. An address
    // that names no object, such as "local", picks every slot offered.
    bool picks(const ExportPreparationIssue& issue, const DraftSlot& slot) {
        if (!issue.uses.empty()) {
            return std::ranges::any_of(issue.uses, [&](const ExportIssueUse& use) { return use.slot.id == slot.id; });
        }
        const std::vector<std::string_view> parts = addressParts(issue.requirement.address);
        const std::optional<PCGObjectKind> kind =
            parts.empty() ? std::nullopt : objectKindFromString(parts[0]);
        const std::optional<std::int64_t> bank = parts.size() < 3 ? std::nullopt : readDecimalInteger(parts[1]);
        const std::optional<std::int64_t> index = parts.size() < 3 ? std::nullopt : readDecimalInteger(parts[2]);
        if (!kind || !bank || !index) {
            return true;
        }
        const PCGObjectAddress address{*kind, *bank, *index};
        const std::vector<TargetDemand> demands = demandsOf(slot);
        return std::ranges::any_of(demands, [&](const TargetDemand& demand) {
            return demand.sourceVersionID == *issue.requirement.sourceID && demand.sourceAddress == address;
        });
    }

    // What the slot's sound needs; a slot (or project) whose analysis fails needs nothing here.
    std::vector<TargetDemand> demandsOf(const DraftSlot& slot) {
        // The analysis is built once and shared by all slots. If building it throws, `analysis_`
        // stays empty and the next slot tries again.
        try {
            if (!analysis_) {
                analysis_.emplace(project_);
            }
            return DraftDependencyAnalyzer::inspect(slot, *analysis_).demands;
        } catch (const Cancelled&) {
            // Passed on before the general handler, which would turn a cancelled run into a slot
            // without demands.
            throw;
        } catch (const std::exception&) {
            return {};
        }
    }

    // The id joins requirement and solution, so the same solution for the same requirement id
    // gives an equal action id, which is what appendReplacingIDs matches on.
    void add(const ExportRequirement& requirement, std::string_view suffix, Kind kind,
             std::vector<std::string> names) {
        batch_.actions.push_back({requirement.id + std::string(suffix), kind, requirement.sourceID,
                                  requirement.address, sortedUnique(std::move(names)), true});
    }

    const std::vector<ExportPreparationIssue>& issues_;
    const std::vector<ToneReviewCase>& controllers_;
    const KronosProject& project_;
    const std::optional<UUID> base_;
    // Describes the project as passed in, without the omissions this batch adds.
    std::optional<DraftDependencyAnalyzer::ProjectAnalysis> analysis_;
    EasyExportBatch batch_;
};

} // namespace

namespace EasyExport {

EasyExportBatch choose(const std::vector<ExportPreparationIssue>& issues,
                       const std::vector<ToneReviewCase>& controllers, const KronosProject& project,
                       KarmaWaveformPolicy policy) {
    return Chooser(issues, controllers, project, policy).run();
}

void appendReplacingIDs(std::vector<EasyExportAction>& into, const std::vector<EasyExportAction>& actions) {
    // Erasing before appending makes the last one win, also within `actions`: [a1, b] with [a2] of
    // the same id as a1 gives [b, a2]. The two lists must be different vectors, since `into`
    // changes during the walk.
    for (const EasyExportAction& action : actions) {
        std::erase_if(into, [&](const EasyExportAction& stored) { return stored.id == action.id; });
        into.push_back(action);
    }
}

} // namespace EasyExport

} // namespace tessaro
