/*
 * Produces the checklist that accompanies a compact set: a Markdown text listing slots, origins,
 * samples and KARMA needs, ending in boxes to tick at the instrument. make() drives it:
 * TestPlanText parses the PCG bytes once in its constructor, its section methods append German
 * lines to one shared list in a fixed order, and make() translates those lines one by one and
 * joins them. Slot and sound names come from the PCG bytes, mappings from the manifest, and
 * origins from the export plan. A contradiction between these inputs ends the work through
 * requirePlan instead of yielding a list with wrong rows.
 */
#include "CompactExport/CompactTestPlan.h"

#include "CompactExport/CompactPCGReferences.h"
#include "Dependencies/ProgramUsage.h"
#include "PCG/PCGCatalogReader.h"
#include "PCG/PCGChunkReader.h"
#include "PCG/PCGSetListReader.h"
#include "Project/EmptySetTargetLayout.h"
#include "Samples/CompactExportError.h"
#include "Services/AppLocalization.h"
#include "Support/Latin1.h"

#include <algorithm>
#include <array>
#include <fmt/format.h>
#include <fmt/ranges.h>
#include <map>
#include <set>
#include <unordered_set>

namespace tessaro::CompactTestPlan {

namespace {

namespace Layout = EmptySetTargetLayout;

constexpr std::int64_t kSlotsPerSetlistInPlan = 128;
constexpr std::size_t kRecordNameBytes = 24;
constexpr int kFirstUserGEHighByteInPlan = 8; // GE numbers from 2,048 up are user GEs
// Has to match the file name used in the text of karma() and in its translations, since make()
// searches for exactly this string.
constexpr std::string_view kKGEPlaceholder = "Set.KGE";

// Shared by programs and combis, whose user banks start at different IDs: programs subtract 17,
// combis subtract 7, and both then use 0 to 13.
constexpr std::array<std::string_view, 14> kUserBankLabels = {
    "U-A", "U-B", "U-C", "U-D", "U-E", "U-F", "U-G", "U-AA", "U-BB", "U-CC", "U-DD", "U-EE", "U-FF", "U-GG"};

// Guards the accesses that depend on the inputs agreeing with each other, and reports a mismatch
// as an export error.
void requirePlan(bool condition) {
    if (!condition) {
        throw CompactExportError::invalidOutput();
    }
}

// A cell of a Markdown table: a backslash or bar must not end or split the cell, and a line break would
// end the table's row.
std::string escaped(std::string_view text) {
    // Works on UTF-8 bytes. For example, a|b\c becomes a\|b\\c.
    std::string result;
    result.reserve(text.size());
    for (std::size_t index = 0; index < text.size(); ++index) {
        const auto byte = static_cast<unsigned char>(text[index]);
        const std::string_view rest = text.substr(index);
        if (byte == '\\') {
            result += "\\\\";
        } else if (byte == '|') {
            // Covers line feed, vertical tab, form feed and carriage return. They are replaced
            // singly, so a CR LF pair leaves two spaces.
            result += "\\|";
        } else if (byte >= 0x0A && byte <= 0x0D) {
            // Zero bytes are dropped without a space in their place.
            result += ' ';
        } else if (byte == 0) {
            continue;
        } else if (rest.starts_with("\xC2\x85")) { // U+0085
            result += ' ';
            // The sequence is two bytes long: one is skipped here, the other by the loop's own
            // increment. The three-byte separators below skip two for the same reason.
            index += 1;
        } else if (rest.starts_with("\xE2\x80\xA8") || rest.starts_with("\xE2\x80\xA9")) { // U+2028, U+2029
            result += ' ';
            index += 2;
        } else {
            // Bytes of other multi-byte characters arrive here one after another and are copied
            // unchanged, so those characters stay whole.
            result += static_cast<char>(byte);
        }
    }
    return result;
}

// Shows only the file name of the PCG hint, not its folders. A source without a hint, or an ID the
// project does not list, is shown by its UUID, so the cell still identifies it.
std::string sourceName(const ProjectExportPlan& plan, const UUID& id) {
    for (const SourceVersion& source : plan.project.sources) {
        if (source.id == id) {
            if (source.pcgLocationHint) {
                return std::filesystem::path(*source.pcgLocationHint).filename().string();
            }
            break;
        }
    }
    return id.toString();
}

// The name field at the start of a program or combi record, up to its first zero byte.
std::string recordName(const Bytes& record) {
    const std::size_t available = std::min(record.size(), kRecordNameBytes);
    // When no zero byte occurs, find returns the end of the range and the full field is the name.
    // A record shorter than the field is searched only as far as it goes.
    const auto end = std::find(record.begin(), record.begin() + static_cast<std::ptrdiff_t>(available), 0);
    return Latin1::decode(ByteView(record.data(), static_cast<std::size_t>(end - record.begin())));
}

// Holds references to the plan and manifest and a view of the PCG bytes, so it must not outlive
// them. make() uses it as a temporary within one expression.
class TestPlanText {
public:
    TestPlanText(const ProjectExportPlan& plan, const CompactSetManifest& manifest, ByteView pcg)
        : plan_(plan), manifest_(manifest), data_(pcg), root_(PCGChunkReader::read(pcg)),
          slots_(PCGSetListReader::read(root_, data_)) {
        for (const PCGCatalogEntry& entry : PCGCatalogReader::entries(root_, data_)) {
            // emplace reports an address that is already present. Two catalog entries for one
            // address would leave open which name belongs in the list, so the export stops.
            requirePlan(names_.emplace(entry.address, entry.name).second);
        }
    }

    // The sections share lines_, so this order is the order of the document. The list is moved out
    // at the end, which makes an object good for one call.
    std::vector<std::string> lines() {
        head();
        slotRows();
        origins();
        samples();
        soundChange();
        karma();
        closing();
        return std::move(lines_);
    }

private:
    void add(std::string line) { lines_.push_back(std::move(line)); }

    void head() {
        add("# Prüfliste für den Kronos");
        add("");
        add(fmt::format("Export-ID: `{}`", manifest_.exportID.toString()));
        add("");
        add("Diese Soll-Liste beschreibt die erzeugten Dateien. Die Prüfung am Instrument ist noch offen.");
        add("");
        add("## Setlist und Klangplätze");
        add("");
        add("| Ziel-Setlist / Slot | Slotname | Zielklang | Klangname | Ergebnis / Bemerkung |");
        add("|---|---|---|---|---|");
    }

    void slotRows() {
        for (const CompactSlotMapping& mapping : manifest_.slots) {
            // Both numbers are checked separately, because the product below would hide a bad
            // slot: set list 0, slot 130 would land on set list 1, slot 2. Ruling out negatives
            // also keeps the cast to an unsigned index meaningful.
            requirePlan(mapping.setlist >= 0 && mapping.setlist < kSlotsPerSetlistInPlan &&
                        mapping.slot >= 0 && mapping.slot < kSlotsPerSetlistInPlan);
            // Slots lie in one flat list, set list after set list: set list 2, slot 5 is entry 2 *
            // 128 + 5 = 261.
            const auto entry =
                static_cast<std::size_t>(mapping.setlist * kSlotsPerSetlistInPlan + mapping.slot);
            requirePlan(entry < slots_.size());
            const PCGSlotSummary& slot = slots_[entry];
            // A slot in the manifest must refer to a sound; the reference is dereferenced from
            // here on.
            requirePlan(slot.reference.has_value());
            const PCGObjectAddress target = slot.reference->address();
            const auto name = names_.find(target);
            // The catalog name comes first, then the name the slot's reference carries, and "GM"
            // when neither exists.
            const std::string soundName = name != names_.end()         ? name->second
                                          : slot.reference->objectName ? slot.reference->objectName->str()
                                                                       : std::string("GM");
            add(fmt::format("| {:03d} / {:03d} | {} | {} | {} | ☐ |", mapping.setlist, mapping.slot,
                            escaped(slot.name), address(target), escaped(soundName)));
        }
    }

    void origins() {
        add("");
        add("## Herkunft und Zuordnungen");
        add("");
        add("Mehrere Herkunftszeilen mit derselben Zieladresse teilen ein nachgewiesen gleiches Program. "
            "Programs aus Combi-Timbres liefern den Klang; ihre eigenen Program-Modus-KARMA-/Drum-Track-"
            "Einstellungen sind keine zusätzlich laufenden Combi-Ressourcen.");
        add("");
        add("| Quelle | Ursprünglicher Platz | Neuer Platz | Klangname |");
        add("|---|---|---|---|");
        // Sorts pointers, so the plan keeps its order and no record bytes are copied.
        std::vector<const ProjectObjectSnapshot*> snapshots;
        for (const ProjectObjectSnapshot& snapshot : plan_.placement.objectPreparation.snapshots) {
            snapshots.push_back(&snapshot);
        }
        // Brings sources that share a target onto neighbouring rows, as the section's introduction
        // describes. The stable sort keeps such rows in preparation order.
        std::stable_sort(snapshots.begin(), snapshots.end(), [](const auto* left, const auto* right) {
            return left->placement.targetAddress < right->placement.targetAddress;
        });
        for (const ProjectObjectSnapshot* snapshot : snapshots) {
            // The name is read from the source record, so it shows what the sound was called where
            // it came from, even if the exported PCG names it differently.
            add(fmt::format(
                "| {} | {} | {} | {} |", escaped(sourceName(plan_, snapshot->placement.sourceVersionID)),
                address(snapshot->placement.sourceAddress), address(snapshot->placement.targetAddress),
                escaped(recordName(snapshot->sourceBytes))));
        }
    }

    void sampleRow(const CompactBankMapping& bank, std::string_view type, const CompactNumberMapping& number,
                   std::string_view file) {
        add(fmt::format("| {} | {} / `{}` | {} | {} → {} | {} |", escaped(sourceName(plan_, bank.sourceID)),
                        bank.stem, bank.targetBankUUID, type, number.original, number.target, escaped(file)));
    }

    // Takes a copy, so sorting for display leaves the manifest's own order alone.
    static std::vector<CompactNumberMapping> byTarget(std::vector<CompactNumberMapping> numbers) {
        std::stable_sort(numbers.begin(), numbers.end(),
                         [](const auto& left, const auto& right) { return left.target < right.target; });
        return numbers;
    }

    void samples() {
        add("");
        add("## Lokale Multisamples und Drumsamples");
        add("");
        add("Die Nummern sind bankbezogen. Bank-UUID und Nummer gemeinsam prüfen; RAM-Ladepositionen können "
            "beim Append abweichen.");
        add("");
        add("| Quelldatei | Neue Bank / UUID | Typ | Alte Nummer → neue Nummer | Datei |");
        add("|---|---|---|---|---|");
        // The table header is already written, so a single filler row states that nothing is
        // needed and the table does not end up empty.
        if (manifest_.banks.empty()) {
            add("| – | – | Keine lokalen Samplebanken benötigt | – | – |");
            return;
        }
        for (const CompactBankMapping& bank : manifest_.banks) {
            for (const CompactNumberMapping& number : byTarget(bank.multisamples)) {
                // The kind is part of the match because samples have target numbers too: a KSF
                // numbered 0 must not be shown for multisample 0. Without a match the file cell
                // stays empty.
                const auto file =
                    std::find_if(bank.files.begin(), bank.files.end(), [&](const auto& mapping) {
                        return mapping.kind == CompactFileKind::multisample &&
                               mapping.targetNumber == number.target;
                    });
                sampleRow(bank, "MS", number, file == bank.files.end() ? std::string() : file->path);
            }
            for (const CompactNumberMapping& number : byTarget(bank.drumSamples)) {
                // directSamples holds bare names while files holds paths, so the path is rebuilt
                // for the comparison: stem B0000001 and name D0000000.KSF give
                // Samples/B0000001/D0000000.KSF. The number is then taken from that file entry.
                const auto direct = std::find_if(
                    bank.directSamples.begin(), bank.directSamples.end(), [&](const std::string& name) {
                        const std::string path = "Samples/" + bank.stem + "/" + name;
                        return std::any_of(bank.files.begin(), bank.files.end(), [&](const auto& mapping) {
                            return mapping.path == path && mapping.targetNumber == number.target;
                        });
                    });
                sampleRow(bank, "DS", number, direct == bank.directSamples.end() ? std::string() : *direct);
            }
        }
    }

    // Adds the section only when the policy is present and omits waveform changes. A manifest
    // without a policy gets no notice.
    void soundChange() {
        if (!manifest_.karmaWaveformPolicy ||
            manifest_.karmaWaveformPolicy->policyCase() != KarmaWaveformPolicy::Case::omitWaveformChanges) {
            return;
        }
        add("");
        add("## Bewusste Klangänderung dieses Exports");
        add("");
        add("KARMA-Wellenformwechsel wurden auf ausdrückliche Auswahl im exportierten Set abgeschaltet. "
            "Entsprechende Klangfolgen sind nicht enthalten. Andere KARMA-Funktionen und Quellen bleiben "
            "erhalten. Dies beim Klangvergleich berücksichtigen.");
    }

    // The programs a set-list slot plays directly (a program a combi timbre plays brings no KARMA of its
    // own), then every combi.
    std::vector<PCGObjectAddress> karmaObjects() const {
        const std::unordered_set<PCGObjectAddress> played =
            ProgramUsage::performanceTargets(slots_, manifest_.slots);
        std::vector<PCGObjectAddress> objects;
        for (const PCGObjectAddress& program : manifest_.programs) {
            if (played.contains(program)) {
                objects.push_back(program);
            }
        }
        objects.insert(objects.end(), manifest_.combis.begin(), manifest_.combis.end());
        return objects;
    }

    void karma() {
        add("");
        add("## KARMA und externe Daten");
        add("");
        // A set removes repeats and sorts, so a GE used by several modules is listed once, in
        // ascending order.
        std::set<int> userGEs;
        for (const PCGObjectAddress& object : karmaObjects()) {
            const PCGRecordLocation record = CompactPCGReferences::locate(object, data_, root_);
            // A program record has one KARMA module, a combi several at a fixed distance from each
            // other, which the loop steps through.
            const std::size_t modules =
                object.kind == PCGObjectKind::program ? 1 : Layout::kCombiKarmaModules;
            for (std::size_t module = 0; module < modules; ++module) {
                const std::size_t at =
                    record.offset + Layout::kKarmaGEOffset + Layout::kKarmaModuleBytes * module;
                // Two bytes are read below, so the second one must lie within the file as well.
                requirePlan(at + 1 < data_.size());
                // The number is stored low byte first: bytes 05 08 give 0x0805 = 2053, whose high
                // byte 8 makes it a user GE. Bytes FF 07 give 2047 and are passed over.
                const int number = data_[at] | (data_[at + 1] << 8);
                if ((number >> 8) >= kFirstUserGEHighByteInPlan) {
                    userGEs.insert(number);
                }
            }
        }
        if (userGEs.empty()) {
            add("Keine User-GEs benötigt; eine KGE-Datei ist für neue leere Sets nicht erforderlich.");
        } else {
            add(fmt::format("User-GE-Nummern: {}. Zugehörige Set.KGE laden.", fmt::join(userGEs, ", ")));
        }
        // Written whether or not user GEs were found, since the manifest may name other needs.
        for (const ExportRequirement& requirement : manifest_.externalRequirements) {
            add(fmt::format("- {}: {}", escaped(requirement.address), escaped(requirement.detail)));
        }
    }

    void closing() {
        add("");
        add("## Am Instrument protokollieren");
        add("");
        add("- ☐ Laden ohne fehlende Banken oder Samples");
        add("- ☐ Richtige Programs und alle Combi-Timbres");
        add("- ☐ Stereo, Tonhöhen, Zonen, Velocity, Loops und Sustain");
        add("- ☐ Effekte und KARMA im Vergleich zur Quelle");
        add("- ☐ Getrennter Versuch: leerer Speicher / Append");
        add("- ☐ Streaming und Neustart / KSC Auto-Load");
        add("");
        add("Gerät / OS: ____________________  Datum: ____________________");
        add("");
        add("Fehlertext und betroffener Slot: ________________________________________");
        // Lines are joined with breaks only between them, so this empty last line is what ends the
        // text with a newline.
        add("");
    }

    const ProjectExportPlan& plan_;
    const CompactSetManifest& manifest_;
    ByteView data_;
    // Members are initialized in the order declared here, not in the order of the constructor's
    // list. root_ is parsed from data_ and slots_ from both, so these three must keep their
    // sequence.
    PCGChunk root_;
    std::vector<PCGSlotSummary> slots_;
    std::map<PCGObjectAddress, std::string> names_;
    std::vector<std::string> lines_;
};

} // namespace

// Programs have internal banks 0 to 5 and user banks 17 to 30; other IDs are shown as GM with
// their number. Program bank 24, index 3 is label 24 - 17 = 7 and gives "PRG U-AA 003".
std::string address(const PCGObjectAddress& address) {
    std::string bank;
    if (address.kind == PCGObjectKind::program) {
        if (address.bankID >= 0 && address.bankID <= 5) {
            bank = fmt::format("I-{}", static_cast<char>('A' + address.bankID));
        } else if (address.bankID >= 17 && address.bankID <= 30) {
            bank = std::string(kUserBankLabels[static_cast<std::size_t>(address.bankID - 17)]);
        } else {
            bank = fmt::format("GM-{}", address.bankID);
        }
        return fmt::format("PRG {} {:03d}", bank, address.index);
    }
    // Combis have no GM fallback, so the range is enforced before the ID is used as an index.
    // Banks 0 to 6 are internal and 7 to 20 are user banks: bank 7, index 12 gives "COMBI U-A
    // 012", and bank 20 reaches the last label.
    requirePlan(address.bankID >= 0 && address.bankID <= 20);
    bank = address.bankID <= 6 ? fmt::format("I-{}", static_cast<char>('A' + address.bankID))
                               : std::string(kUserBankLabels[static_cast<std::size_t>(address.bankID - 7)]);
    return fmt::format("COMBI {} {:03d}", bank, address.index);
}

Bytes make(const ProjectExportPlan& plan, const CompactSetManifest& manifest, ByteView pcg,
           AppLanguage language) {
    // Without a destination stem this equals the placeholder, and the replacement below changes
    // nothing.
    const std::string kge = manifest.destinationStem.value_or("Set") + ".KGE";
    std::string text;
    bool first = true;
    for (const std::string& line : TestPlanText(plan, manifest, pcg).lines()) {
        // Translation comes before the file name is put in, so the lookup sees the fixed German
        // text and not one that varies with the stem.
        std::string translated = AppLocalization::document(line, language);
        // The search resumes behind the inserted name. With the stem "MySet" the new name itself
        // contains the placeholder, and searching from the same position would find it again
        // without end.
        for (std::size_t at = translated.find(kKGEPlaceholder); at != std::string::npos;
             at = translated.find(kKGEPlaceholder, at + kge.size())) {
            translated.replace(at, kKGEPlaceholder.size(), kge);
        }
        // A flag is used rather than a test for empty text, which would lose the break after an
        // empty first line.
        if (!first) {
            text += '\n';
        }
        first = false;
        text += translated;
    }
    return Bytes(text.begin(), text.end());
}

} // namespace tessaro::CompactTestPlan
