/*
 * Finds the slots of a PCG that may be overwritten and merges them into the release lists of a
 * project's whole-set base. A slot qualifies by an Init name, or by having no name and neutral
 * contents; programs and combis must also not be played by a set list or by a sound that stays.
 * Registration then combines these slots with the stored releases, the edits, the removals and the
 * library entries, and reports lists only when they differ from what is stored. The registerSlots
 * overloads apply such lists to a project in memory or to one on disk.
 */
#include "Target/TargetInitSlots.h"

#include "Document/LibraryPhysicalAddress.h"
#include "Document/ProjectExportSettingsBuilders.h"
#include "Document/WholeSetExportError.h"
#include "Document/WholeSetMergeSettings.h"
#include "PCG/PCGBankLookup.h"
#include "PCG/PCGChunkReader.h"
#include "PCG/PCGCombiReader.h"
#include "PCG/PCGProgramMetadata.h"
#include "PCG/PCGSecondaryReader.h"
#include "PCG/PCGSetListLayout.h"
#include "PCG/PCGSetListReader.h"
#include "Project/ProjectStore.h"
#include "Samples/SampleReadError.h"
#include "Support/Cancellation.h"
#include "Support/Latin1.h"
#include "Target/TargetAllowlist.h"
#include "Target/TargetEmptySlots.h"
#include "Target/WholeSetReleases.h"

#include <algorithm>
#include <array>
#include <map>
#include <memory>
#include <pcre2.h>
#include <set>
#include <stdexcept>
#include <tuple>

namespace tessaro {

namespace {

// "init" must begin a word and either end it or run straight into one of the five listed words.
// "Init Program" and "InitCombi" match; "Initial" and "Reinit" do not.
constexpr std::string_view kInitNamePattern = "(?i)\\binit(?:\\b|(?=prog|combi|exi|wave|drum))";

struct CodeDeleter {
    void operator()(pcre2_code* code) const noexcept { pcre2_code_free(code); }
};
struct MatchDataDeleter {
    void operator()(pcre2_match_data* data) const noexcept { pcre2_match_data_free(data); }
};

// Compiled once; a compiled pattern may be matched from any thread. Unicode properties make \b see letters,
// digits, combining marks and the underscore of every script as word characters.
const pcre2_code& initNameExpression() {
    // The language runs this initialisation once even when threads arrive together. If it throws,
    // the static stays unset and the next call tries again.
    static const std::unique_ptr<pcre2_code, CodeDeleter> compiled = [] {
        int errorCode = 0;
        PCRE2_SIZE errorOffset = 0;
        pcre2_code* code =
            pcre2_compile(reinterpret_cast<PCRE2_SPTR>(kInitNamePattern.data()), kInitNamePattern.size(),
                          PCRE2_UTF | PCRE2_UCP, &errorCode, &errorOffset, nullptr);
        if (code == nullptr) {
            throw std::logic_error("the Init name pattern does not compile");
        }
        return std::unique_ptr<pcre2_code, CodeDeleter>(code);
    }();
    return *compiled;
}

// Digits and the underscore count as word characters, so "Init1" and "Init_A" are not Init names.
bool asciiWordCharacter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

// at must not exceed text.size(), because the unsigned subtraction below would wrap. lowerPrefix
// must be in lower case, since only the text's letters are folded.
bool startsWithIgnoringASCIICase(std::string_view text, std::size_t at, std::string_view lowerPrefix) {
    if (text.size() - at < lowerPrefix.size()) {
        return false;
    }
    for (std::size_t i = 0; i < lowerPrefix.size(); ++i) {
        char c = text[at + i];
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
        if (c != lowerPrefix[i]) {
            return false;
        }
    }
    return true;
}

// The Init pattern on a name of ASCII characters only, where the pattern's word boundary and caseless
// letters reduce to plain byte tests; the same answer as the expression without a match per call.
bool asciiInitName(std::string_view name) {
    constexpr std::array<std::string_view, 5> kJoinedWords = {"prog", "combi", "exi", "wave", "drum"};
    // Adding 4 on the left keeps names shorter than four characters out of the loop; name.size() -
    // 4 would wrap for them.
    for (std::size_t at = 0; at + 4 <= name.size(); ++at) {
        // A rejected position only moves the search on: in "Reinit Init" the first hit follows a
        // letter, and the second one matches.
        if (!startsWithIgnoringASCIICase(name, at, "init") || (at > 0 && asciiWordCharacter(name[at - 1]))) {
            continue;
        }
        const std::size_t after = at + 4;
        if (after == name.size() || !asciiWordCharacter(name[after])) {
            return true;
        }
        // Reached only when a word character follows "init". In "InitProg" after is 4 and "prog"
        // fits; in "Initial" no word fits and the search goes on.
        for (const std::string_view word : kJoinedWords) {
            if (startsWithIgnoringASCIICase(name, after, word)) {
                return true;
            }
        }
    }
    return false;
}

constexpr std::array<PCGSecondaryKind, 2> kSecondaryKinds = {PCGSecondaryKind::waveSequence,
                                                             PCGSecondaryKind::drumKit};

// The name of a wave-sequence or drum-kit record: its first 24 bytes up to the first zero byte, untrimmed.
std::string secondaryName(ByteView record) {
    // The min keeps first() within a record shorter than the name field.
    return Latin1::decodeField(record.first(std::min(record.size(), PCGSetListLayout::kNameBytes)));
}

std::vector<PCGSecondaryAddress> initSecondary(ByteView data, const PCGChunk& root) {
    std::vector<PCGSecondaryAddress> found;
    for (const PCGSecondaryKind kind : kSecondaryKinds) {
        // User banks count from 1, while the records in a bank count from 0.
        for (std::int64_t bank = 1; bank <= PCGSecondaryLayout::kUserBanks; ++bank) {
            throwIfCancelled();
            for (std::int64_t index = 0; index < PCGSecondaryLayout::userBankRecords(kind); ++index) {
                const PCGSecondaryAddress address{kind, bank, index};
                // Declared outside the try so that only a failure of the reader counts as a
                // missing bank; errors from the tests below still reach the caller.
                ByteView record;
                try {
                    record = PCGSecondaryReader::recordView(address, data, root);
                } catch (const SampleReadError&) {
                    // A missing or malformed bank holds no Init slot. The reader refuses a valid address
                    // only for its bank (absent, or a header that does not fit), so the bank's other
                    // records are not asked for: a file without a bank threw once per record.
                    break;
                }
                const std::string name = secondaryName(record);
                // An Init name is enough by itself, whatever the record holds. Contents are
                // examined only for an unnamed record, which must also be neutral.
                if (TargetInitSlots::matches(name) ||
                    (TargetEmptySlots::unnamed(name) && TargetEmptySlots::secondary(record, kind))) {
                    found.push_back(address);
                }
            }
        }
    }
    return found;
}

// What the sounds that stay play: every program or combi a set-list slot of the file plays, and every
// program that a program or combi outside `free` plays.
std::set<PCGObjectAddress> keptUses(ByteView data, const PCGChunk& root,
                                    const std::vector<PCGCatalogEntry>& catalog,
                                    const std::set<PCGObjectAddress>& free) {
    // Slots named by set lists count as used even when they are in free, so an Init program placed
    // in a set list is kept.
    const std::vector<PCGObjectAddress> slots = PCGSetListReader::playedObjects(root, data);
    std::set<PCGObjectAddress> used(slots.begin(), slots.end());
    for (const PCGCatalogEntry& entry : catalog) {
        throwIfCancelled();
        // What a free sound plays does not count. An Init combi pointing at an Init program
        // therefore does not keep that program from being released.
        if (!free.contains(entry.address)) {
            const std::vector<PCGObjectAddress> played = TargetInitSlots::playedPrograms(entry, data, root);
            used.insert(played.begin(), played.end());
        }
    }
    return used;
}

// Secondary places in stored order: the kind's text ("drumKit" before "waveSequence"), then the flat number;
// bank and index only break ties between addresses that are not valid.

// The project's whole-set base when registering its Init slots can apply: among the sources, with a PCG.
const SourceVersion* registeredBase(const KronosProject& project) {
    if (!project.fullSetBaseSourceID) {
        return nullptr;
    }
    const auto source =
        std::find_if(project.sources.begin(), project.sources.end(), [&](const SourceVersion& candidate) {
            return candidate.id == *project.fullSetBaseSourceID;
        });
    if (source == project.sources.end() || !source->pcgLocationHint) {
        return nullptr;
    }
    // The pointer refers into project.sources and holds only as long as that vector is not
    // changed.
    return &*source;
}

// Numbers are written without leading zeros, a form numberRange reads back: 5 and 5 give "5", 100
// and 127 give "100-127".
std::string range(std::int64_t first, std::int64_t last) {
    return first == last ? std::to_string(first) : std::to_string(first) + "-" + std::to_string(last);
}

// Builds the list as stored releases plus Init slots, minus edited places, plus library targets.
// The order matters: an edited place is taken out even if it was released before, while a library
// entry's target always ends up in the list.
std::set<PCGObjectAddress> primaryRegistration(const KronosProject& project, const UUID& base,
                                               const TargetInitSlots& init) {
    // Edits of other sources are ignored, because their addresses refer to slots of a different
    // file.
    std::set<PCGObjectAddress> edited;
    for (const SoundControlEdit& edit : project.soundEdits) {
        if (edit.sourceID == base) {
            edited.insert(edit.address);
        }
    }
    for (const CombiTimbreEdit& edit : project.combiEdits) {
        if (edit.sourceID == base) {
            edited.insert({PCGObjectKind::combi, edit.bank, edit.index});
        }
    }
    // One index for the many lookups below: each costs constant time instead of a scan of every list.
    const LibraryPhysicalIndex library(project);
    // Edits name slots as the base file numbers them, whereas the release list holds physical
    // places, so they are translated before comparing. An edit without a physical place excludes
    // nothing.
    std::set<PCGObjectAddress> editedPhysical;
    for (const PCGObjectAddress& address : edited) {
        if (const auto physical = library.physical({base, address})) {
            editedPhysical.insert(*physical);
        }
    }
    std::set<PCGObjectAddress> removed(project.removedPrograms.begin(), project.removedPrograms.end());
    removed.insert(project.removedCombis.begin(), project.removedCombis.end());

    const std::vector<PCGObjectAddress> released = WholeSetMergeSettings::released(project);
    std::set<PCGObjectAddress> primary(released.begin(), released.end());
    for (const PCGObjectAddress& address : init.primary) {
        // The removal lists are compared with the address before its translation to a physical
        // place.
        if (removed.contains(address)) {
            continue;
        }
        if (const auto physical = library.physical({base, address})) {
            primary.insert(*physical);
        }
    }
    for (const PCGObjectAddress& address : editedPhysical) {
        primary.erase(address);
    }
    // Must follow the erasing above, or an edit at the same place would drop the entry's target
    // from the list.
    for (const LibraryEntry& entry : project.libraryEntries) {
        primary.insert(entry.target);
    }
    return primary;
}

// Starts from the stored addresses plus the free Init slots, then takes out the places that
// library entries and relocations occupy. Entry targets are put back last, so a relocation's
// target stays out unless an entry has the same target.
std::set<PCGSecondaryAddress, TargetSecondaryRegistrationOrder>
secondaryRegistration(const KronosProject& project, const UUID& base, const TargetInitSlots& init) {
    const std::optional<SecondaryLibraryState>& library = project.secondaryLibrary;
    std::set<PCGSecondaryAddress, TargetSecondaryRegistrationOrder> secondary;
    if (project.exportSettings) {
        secondary.insert(project.exportSettings->secondaryAddresses.begin(),
                         project.exportSettings->secondaryAddresses.end());
    }
    const std::vector<PCGSecondaryAddress> free = init.freeSecondary(project, base);
    secondary.insert(free.begin(), free.end());
    if (library) {
        for (const SecondaryLibraryEntry& entry : library->entries) {
            secondary.erase(entry.target);
        }
        for (const SecondaryLibraryRelocation& relocation : library->relocations) {
            secondary.erase(relocation.target);
        }
        for (const SecondaryLibraryEntry& entry : library->entries) {
            secondary.insert(entry.target);
        }
    }
    return secondary;
}

// The lists registering `init`, the Init slots of the project's whole-set base, would store; none when
// they equal what is stored.
std::optional<TargetInitRegistration> registrationOf(const KronosProject& project,
                                                     const TargetInitSlots& init) {
    // Callers must have checked registeredBase first; without a base ID this dereference would be
    // undefined.
    const UUID base = *project.fullSetBaseSourceID;
    const std::set<PCGObjectAddress> primary = primaryRegistration(project, base, init);
    const auto secondary = secondaryRegistration(project, base, init);
    TargetInitRegistration registration{{primary.begin(), primary.end()},
                                        {secondary.begin(), secondary.end()}};

    const std::vector<PCGSecondaryAddress> stored = project.exportSettings
                                                        ? project.exportSettings->secondaryAddresses
                                                        : std::vector<PCGSecondaryAddress>{};
    // The vectors are compared element by element, so the same addresses stored in another order
    // still count as a change. Without export settings the stored secondary list counts as empty.
    if (registration.primary == WholeSetMergeSettings::released(project) &&
        registration.secondary == stored) {
        return std::nullopt;
    }
    return registration;
}

} // namespace

// Gives the Init slots at their present places, in the order of secondary, leaving out those
// removed and those whose place an entry or relocation has taken.
std::vector<PCGSecondaryAddress> TargetInitSlots::freeSecondary(const KronosProject& project,
                                                                const UUID& base) const {
    const std::optional<SecondaryLibraryState>& library = project.secondaryLibrary;
    if (!library) {
        return secondary;
    }
    std::set<PCGSecondaryAddress, TargetSecondaryRegistrationOrder> taken;
    for (const SecondaryLibraryEntry& entry : library->entries) {
        taken.insert(entry.target);
    }
    for (const SecondaryLibraryRelocation& relocation : library->relocations) {
        taken.insert(relocation.target);
    }
    std::vector<PCGSecondaryAddress> free;
    for (const PCGSecondaryAddress& address : secondary) {
        // Removals are matched against the base address, so this test comes before the translation
        // to a place.
        if (std::find(library->removed.begin(), library->removed.end(), address) != library->removed.end()) {
            continue;
        }
        // A slot for which the library gives no physical place keeps its own address. From here on
        // the place is what is tested and returned, not the base address.
        const PCGSecondaryAddress place = library->physical({base, address}).value_or(address);
        if (!taken.contains(place)) {
            free.push_back(place);
        }
    }
    return free;
}

bool TargetInitSlots::matches(std::string_view name) {
    // An empty name also takes this path and does not match. Names with any other character need
    // the expression, because a letter such as "é" next to "init" has to count as part of the
    // word.
    if (std::all_of(name.begin(), name.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; })) {
        return asciiInitName(name);
    }
    const pcre2_code& expression = initNameExpression();
    // Each call has its own match data, so threads share only the compiled pattern, which matching
    // does not change.
    const std::unique_ptr<pcre2_match_data, MatchDataDeleter> match(
        pcre2_match_data_create_from_pattern(&expression, nullptr));
    if (!match) {
        throw std::bad_alloc();
    }
    // Text that is not valid UTF-8 makes pcre2_match fail with a negative code: no match.
    return pcre2_match(&expression, reinterpret_cast<PCRE2_SPTR>(name.data()), name.size(), 0, 0, match.get(),
                       nullptr) > 0;
}

// Says whether a slot qualifies by itself; whether something plays it is settled later in read.
// The record is located only for an unnamed entry, so an Init name is accepted without looking at
// the contents.
bool TargetInitSlots::automaticallyFree(const PCGCatalogEntry& entry, ByteView data, const PCGChunk& root) {
    if (!entry.address.isSupportedTarget()) {
        return false;
    }
    if (matches(entry.name)) {
        return true;
    }
    if (!TargetEmptySlots::unnamed(entry.name)) {
        return false;
    }
    const PCGRecordLocation location = PCGBankLookup::locate(entry.address, data, root);
    return TargetEmptySlots::primary(location.record(data), entry.address.kind, entry.engine);
}

TargetInitSlots TargetInitSlots::read(const std::filesystem::path& path) {
    // file owns the bytes that the catalogue and the search read, so it must live until read
    // returns. The result holds addresses only and does not depend on it.
    const PCGFile file = PCGChunkReader::read(path);
    const std::vector<PCGCatalogEntry> catalog = namingFile(path, [&] {
        PCGSetListReader::validate(file.root, file.data);
        return PCGCatalogReader::entries(file.root, file.data);
    });
    return read(file.data, file.root, catalog);
}

std::vector<PCGObjectAddress> TargetInitSlots::playedPrograms(const PCGCatalogEntry& entry, ByteView data,
                                                              const PCGChunk& root) {
    if (entry.address.kind == PCGObjectKind::program) {
        const PCGRecordLocation location = PCGBankLookup::locate(entry.address, data, root);
        // A program yields the program its drum track names. The drum track's switch is not tested
        // here.
        return {PCGProgramMetadata::drumTrackProgram(location.record(data))};
    }
    std::vector<PCGObjectAddress> played;
    for (const PCGTimbreReference& timbre :
         PCGCombiReader::timbres(root, data, entry.address.bankID, entry.address.index)) {
        // Only status codes 1 and 2 count as playing; a timbre that is Off, code 0, adds nothing.
        // A program used by two timbres appears twice, which keptUses evens out by collecting into
        // a set.
        if (timbre.statusCode == 1 || timbre.statusCode == 2) {
            played.push_back({PCGObjectKind::program, timbre.programBankID, timbre.programIndex});
        }
    }
    return played;
}

TargetInitSlots TargetInitSlots::read(ByteView data, const PCGChunk& root,
                                      const std::vector<PCGCatalogEntry>& catalog) {
    throwIfCancelled();
    std::set<PCGObjectAddress> free;
    // All candidates must be known before uses are collected, because keptUses skips what the
    // candidates themselves play. Hence two passes over the catalogue.
    for (const PCGCatalogEntry& entry : catalog) {
        if (automaticallyFree(entry, data, root)) {
            free.insert(entry.address);
        }
    }
    TargetInitSlots slots;
    // Without a candidate there is nothing to protect, so the set lists and combis are not
    // searched.
    if (!free.empty()) {
        const std::set<PCGObjectAddress> used = keptUses(data, root, catalog, free);
        for (const PCGCatalogEntry& entry : catalog) {
            // An Init program that a named combi plays is in both sets and is left out. The result
            // keeps the catalogue's order.
            if (free.contains(entry.address) && !used.contains(entry.address)) {
                slots.primary.push_back(entry.address);
            }
        }
    }
    // Secondary slots are judged by name and contents alone, and are looked for even when no
    // program or combi is free.
    slots.secondary = initSecondary(data, root);
    return slots;
}

// Writes addresses in the notation that TargetAllowlist::parse reads. Programs and combis share
// labels such as "U-A", so a text made from both kinds does not tell them apart.
std::string TargetInitSlots::format(const std::vector<PCGObjectAddress>& addresses) {
    // Keyed by the group's address at index 0, so that the map orders groups as addresses are ordered.
    std::map<PCGObjectAddress, std::set<std::int64_t>> groups;
    for (const PCGObjectAddress& address : addresses) {
        // The set sorts the indexes and drops duplicates, which the search for runs below relies
        // on.
        groups[{address.kind, address.bankID, 0}].insert(address.index);
    }
    std::string text;
    for (const auto& [group, indexes] : groups) {
        const std::optional<std::string_view> label = TargetAllowlist::bankLabel(group.kind, group.bankID);
        // A bank without a user label cannot be written in this notation, so its addresses are
        // left out of the text.
        if (!label) {
            continue;
        }
        // Joins neighbouring indexes into runs: 0, 1, 2 and 5 in "U-A" become "U-A:0-2, U-A:5".
        // The end test must come before the dereference in the inner loop.
        for (auto run = indexes.begin(); run != indexes.end();) {
            auto last = run;
            while (std::next(last) != indexes.end() && *std::next(last) == *last + 1) {
                ++last;
            }
            text += (text.empty() ? "" : ", ") + std::string(*label) + ":" + range(*run, *last);
            run = std::next(last);
        }
    }
    return text;
}

// Reads the base's PCG from disk at its location hint; the overload with a snapshot works on data
// already loaded. Both give no value when there is no usable base or nothing would change.
std::optional<TargetInitRegistration> TargetInitSlots::registration(const KronosProject& project) {
    const SourceVersion* source = registeredBase(project);
    if (!source) {
        return std::nullopt;
    }
    return registrationOf(project, read(*source->pcgLocationHint));
}

// The snapshot must be that of the project's whole-set base, since its addresses are matched with
// that source's edits and removals.
std::optional<TargetInitRegistration> TargetInitSlots::registration(const KronosProject& project,
                                                                    const PCGInspectionSnapshot& base) {
    if (!registeredBase(project)) {
        return std::nullopt;
    }
    return registrationOf(project, read(base.data(), base.root(), base.catalog()));
}

void TargetInitSlots::registerSlots(KronosProject& project, const PCGInspectionSnapshot& base) {
    const std::optional<TargetInitRegistration> lists = registration(project, base);
    if (!lists) {
        return;
    }
    // Not null here: registration returned lists, which it does only when a base was found.
    const SourceVersion* source = registeredBase(project);
    // Tested only once there is something to store, so an unchanged project passes without an
    // archive path.
    if (!source->archiveRelativePath) {
        throw WholeSetExportError::missingBase();
    }
    // Validation comes before the assignment, so a refusal leaves the project as it was.
    WholeSetMergeSettings::validate(lists->primary, lists->secondary, project, base);
    project.exportSettings = ProjectExportSettingsBuilders::forWholeSetRelease(
        *source, *source->archiveRelativePath, lists->primary, lists->secondary);
}

// Works on the stored project: nothing is written when the lists already match. After saving, the
// project is loaded again so that the caller gets the stored state and not the one read before.
KronosProject TargetInitSlots::registerSlots(const std::filesystem::path& projectURL) {
    const KronosProject project = ProjectStore::load(projectURL);
    const std::optional<TargetInitRegistration> lists = registration(project);
    if (!lists) {
        return project;
    }
    WholeSetMergeSettings::save(lists->primary, lists->secondary, projectURL, project);
    return ProjectStore::load(projectURL);
}

bool TargetSecondaryRegistrationOrder::operator()(const PCGSecondaryAddress& a,
                                                  const PCGSecondaryAddress& b) const {
    // All parts of the address enter the comparison, so a set using this order merges only equal
    // addresses. Registered lists thus put drum kits before wave sequences, although initSecondary
    // finds them the other way round.
    return std::make_tuple(toString(a.kind), a.numericIndex(), a.bank, a.index) <
           std::make_tuple(toString(b.kind), b.numericIndex(), b.bank, b.index);
}

} // namespace tessaro
