/*
 * Gathers an export's review decisions into one report value, renders it as JSON and as readable
 * text, writes both files and returns a digest over their joined bytes. Control runs from write
 * through reviewListReport to the JSON encoder and ReviewListText, so both files describe the same
 * data. The helpers below reviewListReport dereference project.exportReview without testing it and
 * rely on the early return in write. Status texts stay German in the report and are translated
 * while the text file is built.
 */
#include "Document/WholeSetExportError.h"
#include "Review/ExportReviewDecisions.h"
#include "Review/ExportReviewInventory.h"
#include "Review/ExportReviewReport.h"
#include "Services/AppLocalization.h"
#include "Support/AtomicFile.h"
#include "Support/JSONCoding.h"

#include <algorithm>
#include <fmt/format.h>
#include <nlohmann/json.hpp>
#include <set>
#include <string_view>
#include <unordered_set>

namespace tessaro {

namespace {

std::string reviewSlotEntry(std::string_view listName, std::int64_t position, std::string_view slotName) {
    return fmt::format("{} · Slot {} · {}", listName, position, slotName);
}

// Marks a German text that is stored as it is and translated where it is shown: the list keeps the
// status in German, the text file gives it in the interface language.
constexpr std::string_view localized(std::string_view german) {
    return german;
}

// Placement is tested first: a case that reached no target reads as not carried over whatever its
// decision, and forceDisable merely adds its warning to that. `automatic` has an effect for a
// placed case with decision disable and is ignored otherwise.
std::string toneStatus(bool placed, ToneReviewChoice decision, bool automatic) {
    if (!placed) {
        return std::string(
            decision == ToneReviewChoice::forceDisable
                ? localized("Nicht übertragen · Deaktiviert – Klangänderung möglich, Hörprüfung nötig")
                : localized("Nicht übertragen"));
    }
    switch (decision) {
    case ToneReviewChoice::pending:
        return std::string(localized("Offen"));
    case ToneReviewChoice::keep:
        return std::string(localized("Beibehalten"));
    case ToneReviewChoice::disable:
        return std::string(automatic ? localized("Automatisch übernommen · Klang erhalten")
                                     : localized("Deaktiviert – gespeicherter Klang übernommen"));
    case ToneReviewChoice::forceDisable:
        // Leaves the switch for the return below it, so the function ends in a return whichever
        // value `decision` holds.
        break;
    }
    return std::string(localized("Deaktiviert – Klangänderung möglich, Hörprüfung nötig"));
}

// Written as it stands in every language: the statement is a fixed record of what the export assumed.
constexpr std::string_view kAssumedEXsLine =
    "EXs: Verfügbarkeit vorausgesetzt, kein Installations- oder Autorisierungsnachweis.\n";

ExportReviewReport::Tone reviewToneEntry(const ToneReviewCase& toneCase, const KronosProject& project,
                                         std::span<const WholeSetMergePlacement> placements,
                                         const std::unordered_set<std::string_view>& automatic) {
    ExportReviewReport::Tone tone;
    tone.name = toneCase.name;
    tone.sourceID = toneCase.sourceID;
    tone.owner = toneCase.owner;
    tone.timbre = toneCase.timbre;
    tone.controls = toneCase.controls;
    tone.decision = ExportReview::choice(toneCase, project);
    // A source object can be placed more than once. The set sorts the addresses and merges
    // repeats, so placements at B, A and B yield the targets A, B.
    std::set<PCGObjectAddress> targets;
    for (const WholeSetMergePlacement& placement : placements) {
        // Both parts are needed: an address identifies an object only within its source, and two
        // sources can use the same one.
        if (placement.sourceID == toneCase.sourceID && placement.source == toneCase.owner) {
            targets.insert(placement.target);
        }
    }
    tone.targets.assign(targets.begin(), targets.end());
    tone.status = toneStatus(!targets.empty(), tone.decision, automatic.contains(toneCase.id));
    tone.soundMayChange = tone.decision == ToneReviewChoice::forceDisable;
    tone.controllerOffsets = toneCase.offsets;
    for (const ReviewSlotLink& link : toneCase.links) {
        tone.setlistEntries.push_back(reviewSlotEntry(link.listName, link.position, link.name));
    }
    return tone;
}

// Walks the setlists rather than the omitted ids, so the entries follow setlist and slot order. An
// omitted id that matches no slot adds no entry. Requires project.exportReview to be set.
std::vector<std::string> reviewOmittedEntries(const KronosProject& project) {
    const std::vector<UUID>& omitted = project.exportReview->omittedSlots;
    std::vector<std::string> entries;
    for (const DraftSetlist& setlist : project.analysisSetlists()) {
        for (const PositionedSlot& positioned : setlist.positionedSlots()) {
            if (std::ranges::find(omitted, positioned.slot.id) != omitted.end()) {
                entries.push_back(reviewSlotEntry(setlist.name, positioned.position, positioned.slot.name));
            }
        }
    }
    return entries;
}

ExportReviewReport reviewListReport(const KronosProject& project,
                                    std::span<const WholeSetMergePlacement> placements) {
    const ExportReviewSettings& settings = *project.exportReview;
    // The views borrow the ids' characters from the project's settings, so the set must not
    // outlive `project` or be kept past this call.
    std::unordered_set<std::string_view> automatic;
    if (settings.automaticToneIDs) {
        automatic.insert(settings.automaticToneIDs->begin(), settings.automaticToneIDs->end());
    }
    ExportReviewReport list;
    for (const ToneReviewCase& toneCase : ExportReviewInventory::controllerCases(project)) {
        list.tone.push_back(reviewToneEntry(toneCase, project, placements, automatic));
    }
    list.omittedEntries = reviewOmittedEntries(project);
    list.installedEXs = confirmedInstalledEXs(project);
    // Copied as an optional, so that "not set" stays distinct from false in the report.
    list.assumeEXsAvailable = settings.assumeEXsAvailable;
    list.easyActions = settings.easyActions;
    return list;
}

// Puts the newline between lines and none at the end, so callers add their own. With a prefix of
// two spaces, {"A", "B"} becomes "  A\n  B"; an empty list gives an empty string.
std::string joinedReviewLines(const std::vector<std::string>& lines, std::string_view prefix) {
    std::string text;
    for (const std::string& line : lines) {
        if (!text.empty()) {
            text += '\n';
        }
        text += prefix;
        text += line;
    }
    return text;
}

// Takes the interface language once, at construction, so a language change during the build cannot
// mix two languages in one file. build starts by assigning text_, the add methods append to it,
// and the finished text is moved out.
class ReviewListText {
public:
    ReviewListText() : language_(AppLocalization::currentLanguage()) {}

    std::string build(const ExportReviewReport& list) {
        text_ = translated("Klangprüfliste · Exportentscheidungen\n\n");
        for (const ExportReviewReport::Tone& tone : list.tone) {
            addTone(tone);
        }
        if (!list.omittedEntries.empty()) {
            text_ += translated("Bewusst nicht übertragene Ergänzungen:\n");
            text_ += joinedReviewLines(list.omittedEntries, "");
            text_ += '\n';
        }
        if (list.easyActions && !list.easyActions->empty()) {
            // Comparing the optional with true treats "not set" like false. The assumption line
            // belongs to this section, so without easy actions the text file does not show it.
            addActions(*list.easyActions, list.assumeEXsAvailable == true);
        }
        // text_ is a member, so a plain return would copy it; the move has to be written out.
        return std::move(text_);
    }

private:
    std::string translated(std::string_view text) const { return AppLocalization::text(text, language_); }

    // Writes one block: name, status, indented controls, indented setlist entries, then a blank
    // line. A stored timbre 0 prints as "Timbre 1". Empty lists still contribute their line ends,
    // so the layout keeps its order of parts. Setlist entries are not translated because they hold
    // the names of lists and slots.
    void addTone(const ExportReviewReport::Tone& tone) {
        // Timbres are counted from 1 for people, as on the instrument's display.
        text_ += tone.timbre ? fmt::format("{} · Timbre {}", tone.name, *tone.timbre + 1) : tone.name;
        text_ += '\n';
        text_ += translated(tone.status);
        text_ += '\n';
        std::vector<std::string> controls;
        for (const std::string& label : tone.controls) {
            controls.push_back(translated(label));
        }
        text_ += joinedReviewLines(controls, "  ");
        text_ += '\n';
        text_ += joinedReviewLines(tone.setlistEntries, "  ");
        text_ += "\n\n";
    }

    void addActions(const std::vector<EasyExportAction>& actions, bool assumeEXs) {
        text_ += '\n';
        text_ += translated("Automatisch angewendete Lösungen");
        text_ += '\n';
        if (assumeEXs) {
            text_.append(kAssumedEXsLine);
        }
        for (const EasyExportAction& action : actions) {
            std::string names;
            for (const std::string& name : action.names) {
                // The comma goes before each name but the first: "A" and "B" become "A, B".
                names += names.empty() ? name : ", " + name;
            }
            text_ += fmt::format("{} · {}\n", translated(action.label()), names);
            if (action.soundMayChange) {
                text_ += translated("Deaktiviert – Klangänderung möglich, Hörprüfung nötig");
                text_ += '\n';
            }
        }
    }

    AppLanguage language_;
    std::string text_;
};

// Gives a view without copying, so the string behind it must live as long as the view is used.
ByteView reviewListBytes(std::string_view text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

} // namespace

std::optional<std::string> ExportReviewReport::write(const KronosProject& project,
                                                     std::span<const WholeSetMergePlacement> placements,
                                                     const std::filesystem::path& folder) {
    if (!project.exportReview) {
        return std::nullopt;
    }
    // The report, the JSON and the text are all complete before the first write, so an error while
    // gathering or encoding leaves the folder untouched.
    const ExportReviewReport list = reviewListReport(project, placements);
    const std::string document = JSONCoding::encodeDocument(nlohmann::json(list));
    const std::string text = ReviewListText().build(list);
    writeFileReplacing(folder / kDocumentName, reviewListBytes(document));
    writeFileReplacing(folder / kTextName, reviewListBytes(text));
    // The order, document before text, is part of the digest: swapping the two changes the result.
    // The joined temporary lives until the end of this statement, long enough for the view passed
    // to hash.
    return WholeSetExporter::hash(reviewListBytes(document + text));
}

} // namespace tessaro
