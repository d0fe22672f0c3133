/*
 * Makes project values for tests, from single slots and records up to a project with many sections
 * filled, and answers simple questions about them. The slot builders stack: a control becomes
 * bytes in a slot record, the record goes into a draft slot, and directSlot() reworks such a draft
 * for an object that carries its own record. Sample links are spread over three lists, resources,
 * dependencies and roots, which addSampleLink() writes; hasActiveLink() follows roots to
 * resources. StoredProject puts a project on disk and looks at the file afterwards.
 */
#include "Tests/Support/ProjectFixture.h"

#include "Project/ProjectRepository.h"
#include "Project/ProjectStore.h"
#include "Support/Files.h"
#include "Support/Latin1.h"
#include "Tests/Support/PCGRecordFixture.h"
#include "Tests/Support/SoundRecordFixture.h"

#include <algorithm>
#include <stdexcept>
#include <sys/stat.h>

namespace tessaro::test::ProjectFixture {

namespace {

constexpr std::size_t kProgramBytes = PCGLayout::kProgramRecordBytes;
constexpr std::size_t kCombiBytes = PCGLayout::kCombiRecordBytes;

// Paths come from the id and the content fingerprint from the given one, so two sources may share
// fingerprints yet keep separate locations, as source and variant do in complete().
SourceVersion archived(const UUID& id, std::string fingerprint) {
    SourceVersion source;
    source.id = id;
    source.metadataFingerprint = fingerprint;
    source.locationHint = "/Sets/" + id.toString();
    source.pcgLocationHint = source.locationHint + "/Live.PCG";
    source.archiveRelativePath = "Sources/" + id.toString() + "/files/Live.PCG";
    source.contentFingerprint = fingerprint + "-content";
    return source;
}

FixtureSlotControl program(int bankID, int index) {
    FixtureSlotControl control;
    control.kind = 1;
    control.bankID = bankID;
    control.index = index;
    return control;
}

SoundControlEdit soundEdit(const UUID& source) {
    SoundControlEdit edit;
    edit.sourceID = source;
    edit.address = {PCGObjectKind::program, 0, 3};
    edit.expectedRecord = SoundRecordFixture::recordWithSettings(kProgramBytes);
    // Settings are read from the very record the edit expects, so the name and effect overrides
    // set below are what the edit adds to it.
    edit.settings = SoundCommonSettings::read(edit.expectedRecord);
    edit.settings.nameOverride = "Bright Piano";
    SoundEffectOverride effect;
    effect.donorSourceID = source;
    effect.donorAddress = {PCGObjectKind::program, 0, 7};
    effect.expectedBlock = Bytes(65, 0);
    edit.settings.effectOverrides = std::vector<SoundEffectOverride>{effect};
    return edit;
}

CombiTimbreEdit combiEdit(const UUID& source) {
    Bytes combi(kCombiBytes, 0);
    // The timbre has to be written before its block is taken, since the edit keeps that block as
    // the bytes it expects to find.
    PCGRecordFixture::setTimbre(combi, 0, {});
    const auto block = PCGRecordFixture::timbreBlock(combi, 0);
    CombiTimbreEdit edit;
    edit.sourceID = source;
    edit.expectedTimbre.assign(block.begin(), block.end());
    edit.volume = 100;
    return edit;
}

} // namespace

FixtureSlotControl playing(const PCGObjectAddress& address) {
    FixtureSlotControl control;
    control.kind = address.kind == PCGObjectKind::program ? 1 : 0;
    control.bankID = static_cast<int>(address.bankID);
    control.index = static_cast<int>(address.index);
    return control;
}

// Only the id and the two location hints are set here; no fingerprint is computed and the file is
// not opened.
SourceVersion pcgSource(const std::filesystem::path& pcg, const UUID& id) {
    SourceVersion source;
    source.id = id;
    source.locationHint = pcg.parent_path().string();
    source.pcgLocationHint = pcg.string();
    return source;
}

Bytes slotRecord(std::string_view latin1Name, const FixtureSlotControl& control) {
    Bytes record(PCGLayout::kSlotRecordBytes, 0);
    const auto name = nameField(latin1Name);
    std::copy(name.begin(), name.end(), record.begin());
    const auto bytes = control.bytes();
    std::copy(bytes.begin(), bytes.end(), record.begin() + PCGLayout::kSlotControlOffset);
    return record;
}

DraftSlot sourceSlot(const UUID& source, std::string_view name, int setlist, int slot,
                     const FixtureSlotControl& control) {
    DraftSlot draft;
    draft.id = UUID::random();
    draft.sourceID = source;
    draft.sourceSetlist = setlist;
    draft.sourceSlot = slot;
    draft.name = std::string(name);
    draft.rawSlot = slotRecord(name, control);
    return draft;
}

DraftSlot directSlot(const UUID& source, const PCGObjectAddress& address, Bytes expectedRecord) {
    FixtureSlotControl control;
    control.kind = address.kind == PCGObjectKind::program ? 1 : 0;
    control.bankID = static_cast<int>(address.bankID);
    control.index = static_cast<int>(address.index);
    control.volume = 127;
    // Taken before expectedRecord is moved away below. The min() keeps a record shorter than a
    // name field from being read past its end.
    const std::string name(expectedRecord.begin(),
                           expectedRecord.begin() + static_cast<std::ptrdiff_t>(std::min(
                                                        expectedRecord.size(), PCGLayout::kNameBytes)));
    // The -1 positions mark a slot that comes from no set list; the empty name is replaced below
    // by the record's own bytes and their decoded form.
    DraftSlot slot = sourceSlot(source, "", -1, -1, control);
    const auto field = nameField(name);
    std::copy(field.begin(), field.end(), slot.rawSlot.begin());
    slot.name = Latin1::decodeName(ByteView(slot.rawSlot).first(PCGLayout::kNameBytes));
    slot.directObject = DirectSlotObject{address, std::move(expectedRecord)};
    return slot;
}

KronosProject complete() {
    return complete([] { return UUID::random(); });
}

// The ids assigned here come from nextID, so a counting generator gives the same ones on each run.
// The order of the calls is therefore part of the result: a new call in the middle shifts the ids
// of what follows.
KronosProject complete(const std::function<UUID()>& nextID) {
    KronosProject project;
    project.id = nextID();
    const UUID base = nextID();
    const UUID source = nextID();
    const UUID variant = nextID();
    project.sources = {archived(base, "base"), archived(source, "source"), archived(variant, "source")};
    project.sources[2].combiVariant = CombiVariantOrigin{source, {PCGObjectKind::combi, 0, 0}};

    DraftSlot piano = sourceSlot(source, "Piano", 0, 0, program(0, 3));
    // sourceSlot() draws a random id, so it is replaced here, before slotResource and omittedSlots
    // use it.
    piano.id = nextID();
    DraftSlot direct = sourceSlot(source, "Direct", 0, 0, program(0, 3));
    direct.id = nextID();
    // Overrides the 0, 0 passed above with the same -1 pair that directSlot() uses.
    direct.sourceSetlist = -1;
    direct.sourceSlot = -1;
    direct.targetPosition = 5;
    direct.directObject = DirectSlotObject{{PCGObjectKind::program, 0, 3}, Bytes(kProgramBytes, 0)};
    project.draftSetlists = {DraftSetlist{nextID(), "Live", {piano, direct}, PCGSetlistSettings{}}};

    // The slot is tied to its resource by the text of its id, and the root below points to that
    // resource with the samples role; together they make hasActiveLink() true for piano.
    const Resource slotResource{
        nextID(), source, Resource::kDraftSlotKind, piano.id.toString(), "Piano", std::nullopt, std::nullopt};
    const Resource programResource{
        nextID(), source, Resource::kProgramKind, "0/3", "Piano", std::string(64, 'a'), std::nullopt};
    project.resources = {slotResource, programResource};
    project.dependencies = {{slotResource.id, programResource.id}};
    project.roots = {{nextID(), slotResource.id, ProjectRoot::kDraftSlotSamplesRole}};

    project.exportSettings = ProjectExportSettings{};
    // The optional must hold a value before -> may reach into it, hence the empty settings
    // assigned first.
    project.exportSettings->baseSource = project.sources[0];
    project.exportSettings->basePCGRelativePath = *project.sources[0].archiveRelativePath;
    project.fullSetBaseSourceID = base;
    project.secondaryLibrary = SecondaryLibraryState{};
    project.secondaryLibrary->baseSourceID = base;

    LibraryEntry entry{sourceSlot(source, "Strings", 1, 2, program(0, 4)), {PCGObjectKind::program, 17, 0}};
    entry.slot.id = nextID();
    project.libraryEntries = {entry};
    project.libraryRelocations = {{{PCGObjectKind::program, 18, 0}, {PCGObjectKind::program, 18, 1}}};
    project.libraryRedirects = {
        {source, {PCGObjectKind::program, 0, 5}, {source, {PCGObjectKind::program, 0, 6}}}};
    project.removedCombis = {{PCGObjectKind::combi, 8, 0}};
    project.removedPrograms = {{PCGObjectKind::program, 22, 0}};

    project.soundEdits = {soundEdit(source)};
    project.combiEdits = {combiEdit(source)};
    project.exportReview = ExportReviewSettings{};
    project.exportReview->omittedSlots = {piano.id, entry.slot.id};
    project.exportReview->toneChoices = {{"tone-1", ToneReviewChoice::keep}};
    project.externalLibraryProfile =
        ExternalLibraryProfile("target-fingerprint", "Kronos", {1}, std::vector<std::int64_t>{0});
    return project;
}

std::filesystem::path writeDocument(const KronosProject& project, const std::filesystem::path& folder) {
    const std::filesystem::path document = folder / "project.json";
    ProjectRepository::writeSnapshot(project, document);
    return document;
}

KronosProject withSetlists(const std::vector<std::string>& names) {
    KronosProject project;
    project.sources = {archived(UUID::random(), "source")};
    for (const std::string& name : names) {
        project.draftSetlists.push_back(DraftSetlist{UUID::random(), name, {}, std::nullopt});
    }
    return project;
}

std::vector<DraftSlot> numberedSlots(const KronosProject& project, std::string_view prefix, int count,
                                     int first) {
    std::vector<DraftSlot> slots;
    for (int n = first; n < first + count; ++n) {
        const std::string name = std::string(prefix) + std::to_string(n);
        // Slot and program index wrap at 128 while the name keeps counting: prefix S, first 127
        // and count 2 give S127 from slot 127 and S128 from slot 0.
        slots.push_back(sourceSlot(project.sources[0].id, name, 0, n % 128, program(0, n % 128)));
    }
    return slots;
}

UUID addStagedFile(KronosProject& project, const UUID& source, std::string_view address,
                   std::string_view name) {
    const UUID id = UUID::random();
    project.resources.push_back({id, source, Resource::kMultisampleFileKind, std::string(address),
                                 std::string(name), std::string(64, 'b'), std::nullopt});
    return id;
}

UUID addSampleLink(KronosProject& project, const DraftSlot& slot, const std::vector<UUID>& required,
                   bool active) {
    const UUID id = UUID::random();
    project.resources.push_back({id, slot.sourceID, Resource::kDraftSlotKind, slot.id.toString(), slot.name,
                                 std::nullopt, std::nullopt});
    for (const UUID& needed : required) {
        project.dependencies.push_back({id, needed});
    }
    // Without a root the resource and its dependencies are still added, but hasActiveLink() does
    // not count them.
    if (active) {
        project.roots.push_back({UUID::random(), id, ProjectRoot::kDraftSlotSamplesRole});
    }
    return id;
}

SlotLayout layout(const DraftSetlist& setlist) {
    SlotLayout result;
    for (const PositionedSlot& entry : setlist.positionedSlots()) {
        result.emplace(entry.position, entry.slot.name);
    }
    return result;
}

std::vector<std::int64_t> positionsInListOrder(const DraftSetlist& setlist) {
    std::vector<std::int64_t> positions;
    for (std::size_t index = 0; index < setlist.slots.size(); ++index) {
        // A slot without a target position counts at its list index: none, 5, none gives 0, 5, 2.
        positions.push_back(setlist.slots[index].targetPosition.value_or(static_cast<std::int64_t>(index)));
    }
    return positions;
}

bool hasActiveLink(const KronosProject& project, const UUID& slotID) {
    // A link counts only when a root with the samples role leads to a draft-slot resource whose
    // address is this slot's id. Dependencies are not looked at.
    return std::any_of(project.roots.begin(), project.roots.end(), [&](const ProjectRoot& root) {
        return root.role == ProjectRoot::kDraftSlotSamplesRole &&
               std::any_of(project.resources.begin(), project.resources.end(), [&](const Resource& resource) {
                   return resource.id == root.resourceID && resource.kind == Resource::kDraftSlotKind &&
                          resource.originalAddress == slotID.toString();
               });
    });
}

} // namespace tessaro::test::ProjectFixture

namespace tessaro::test {

// The initializer of document uses folder and project, so both must be declared before it in the
// class.
StoredProject::StoredProject(KronosProject stored)
    : project(std::move(stored)), document(ProjectFixture::writeDocument(project, folder.path())) {
    // Continues with the project as it reads back, so later comparisons start from what the file
    // holds, not from the value passed in.
    project = reload();
}

KronosProject StoredProject::reload() const {
    return ProjectStore::load(document);
}

// Replacing a file by renaming another over it gives the path a new inode, while writing in place
// keeps it, so a test can tell the two apart.
std::uint64_t StoredProject::inode() const {
    struct stat status {};
    if (::stat(document.c_str(), &status) != 0) {
        throw std::runtime_error("cannot stat " + document.string());
    }
    return status.st_ino;
}

Bytes StoredProject::bytes() const {
    return readWholeFile(document, std::size_t{1} << 28);
}

} // namespace tessaro::test
