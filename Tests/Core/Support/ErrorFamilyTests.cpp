/*
 * Checks that the errors of the core come with a readable sentence and that the sentence can be
 * translated. A hand-written table makes an error for each listed case and keeps its description,
 * plus a second one with a file attached where the family supports that. A scan of the core's
 * headers then collects the declared families and cases, and the test compares the two, so a new
 * case without a row is reported. Problems are gathered as text and shown together at the end. The
 * scan works on plain text and relies on how the headers are laid out, and the table relies on
 * family and case names being spelled as in the headers.
 */
#include "Browser/SlotDragPayloadError.h"
#include "CompactExport/CompactPCGReferences.h"
#include "CompactExport/InstrumentDelivery.h"
#include "Document/CombiEditError.h"
#include "Document/CombiVariantError.h"
#include "Document/DraftDependencyError.h"
#include "Document/DraftSlotEditError.h"
#include "Document/EmptySetTargetError.h"
#include "Document/PCGProjectWriteError.h"
#include "Document/ProjectError.h"
#include "Document/SlotBatchError.h"
#include "Document/WholeSetExportError.h"
#include "Document/WholeSetMergeError.h"
#include "Export/ExportDestination.h"
#include "Export/ProjectPlacementPlanner.h"
#include "Export/ProjectSlotPreparation.h"
#include "PCG/PCGErrors.h"
#include "PCG/PCGSetlistSettings.h"
#include "PCG/SoundEditError.h"
#include "PCG/TargetPlanError.h"
#include "Project/PortableProjectError.h"
#include "Project/ProjectExportError.h"
#include "Project/ProjectRepository.h"
#include "Project/ProjectStagedFileAuditor.h"
#include "SampleBanks/DraftSampleCandidateStager.h"
#include "SampleBanks/ProgramMultisampleResolver.h"
#include "SampleBanks/SampleChainStager.h"
#include "SampleBanks/SamplePackageError.h"
#include "Samples/CompactExportError.h"
#include "Samples/FingerprintError.h"
#include "Samples/KGEBankReader.h"
#include "Samples/KSCText.h"
#include "Samples/SampleAudition.h"
#include "Samples/SampleReadError.h"
#include "Samples/StereoPairError.h"
#include "Services/AppLocalization.h"
#include "Services/AppUpdateConfiguration.h"
#include "Services/AppUpdatePackage.h"
#include "Services/FileStager.h"
#include "Slots/PCGDraftOverlayWriter.h"
#include "Slots/PCGSlotCopyWriter.h"
#include "Slots/PCGSlotEditValidator.h"
#include "Slots/PCGSlotPatchWriter.h"
#include "Slots/SlotPositionError.h"
#include "Support/CoreResources.h"
#include "Support/Error.h"
#include "Support/Files.h"
#include "Support/JSONCoding.h"
#include "Support/SourceArchiveError.h"
#include "Target/TargetAllowlist.h"
#include "Transfer/PCGLinkedCopyPlanner.h"
#include "Transfer/PCGLinkedCopyWriter.h"
#include "Transfer/PCGMultiSourceCombiPlanner.h"
#include "Transfer/PCGMultiSourceCombiWriter.h"
#include "Transfer/PCGMultiSourceProgramSlotWriter.h"
#include "Transfer/PCGMultiSourceProgramWriter.h"
#include "Transfer/PCGObjectCopyWriter.h"

#include <cctype>
#include <fmt/format.h>
#include <fmt/ranges.h>
#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace tessaro {
namespace {

namespace fs = std::filesystem;

// The root comes from the build as a macro. The headers are read when the test runs, not when it
// is compiled, so the source tree must still be at that path on the machine that runs the test.
const fs::path kSourceRoot = TESSARO_SOURCE_ROOT;

// One case of an error family, made the way the core makes it.
struct CaseRow {
    // The class name alone, without an enclosing class: InstrumentDelivery::NameError is listed as
    // "NameError", because the header scan takes the word after "class" and knows nothing of
    // nesting.
    std::string family;
    // Must be spelled like the enumerator. The string is what gets compared with the headers,
    // while the enumerator is compared with the error that was made. Nothing ties the two
    // together, so a new row has to give the same case in both places.
    std::string caseName;
    // Guards against a row copied from its neighbour with the old factory left in. It also
    // confirms which case the specialised factories belong to: PCGSetListError::bankMissing, for
    // example, is listed as a variant of unsupportedLayout. A false value is reported by the test
    // and does not stop the table from being built.
    bool madeItsCase = false;          // the factory gave the case the row names
    // Taken before any file is attached, so it shows the wording used when no file is known.
    std::string description;           // as the error leaves the core
    // Stays empty for families that do not derive from FileContentError, and the test then skips
    // the check for the file's name. An empty optional thus means "does not apply", which differs
    // from an empty text: that would be reported.
    std::optional<std::string> inFile; // with a file named, for a family that names files
};

// Makes one error and reads everything the test needs from it, so the table can hold plain values
// of one type although every family is a class of its own. The family has to be written out in
// each call: a lambda converts to the function pointer only when the type is already known and is
// not deduced. For the same reason the lambdas cannot capture anything, and arguments for a
// factory stand as literals inside them.
template <typename Family>
CaseRow row(std::string family, std::string caseName, typename Family::Case errorCase, Family (*make)()) {
    // Kept as a changeable object, because attaching a file below alters it. Calling the factory
    // once also means that both texts come from the same error.
    Family error = make();
    // The members are filled in the order of their declaration in CaseRow, so reordering that
    // struct requires the same change here. The two texts are of different types, but the first
    // two names are both strings and would swap without a complaint from the compiler.
    CaseRow made{
        std::move(family), std::move(caseName), error.errorCase() == errorCase, error.description(), {}};
    // Decided at compile time, since a family that does not derive from FileContentError need not
    // have attachFile at all. With an ordinary if the call would have to compile for every family.
    if constexpr (std::is_base_of_v<FileContentError, Family>) {
        // The name contains a space and a digit on purpose of the check: the test later searches
        // for "Bank 7.PCG" in the text, so changing the path here means changing the search there
        // too.
        error.attachFile("/Sets/Bank 7.PCG");
        // Read a second time after attaching, because the description depends on the state of the
        // error at the moment of the call. The first text, already stored in the row, stays as it
        // was.
        made.inFile = error.description();
    }
    // The row owns its strings, so the error itself may be destroyed when this function returns.
    return made;
}

// The table of errors, with at least one row for each case the header scan finds. To add a case,
// add a row with the family's class name, the enumerator's name, the enumerator, and a lambda that
// makes the error the way the core does. Order has no effect on the result, and a case may appear
// several times: the closing rows repeat cases whose other factories give a different wording, and
// each of those texts is checked as well.
std::vector<CaseRow> everyCase() {
    // Two ways of making an error occur. Most families offer a static factory per case, while
    // SlotDragPayloadError, AppUpdateError and part of JSONDocumentError are constructed from the
    // enumerator. Some take details such as a host, a folder, a status like 404 or a member path.
    // Such details matter here because a sentence may be put together from them, and the result
    // has to pass the same checks as a fixed one.
    return {
        row<SlotDragPayloadError>("SlotDragPayloadError", "tooLong", SlotDragPayloadError::Case::tooLong,
                                  [] { return SlotDragPayloadError(SlotDragPayloadError::Case::tooLong); }),
        row<SlotDragPayloadError>(
            "SlotDragPayloadError", "wrongFieldCount", SlotDragPayloadError::Case::wrongFieldCount,
            [] { return SlotDragPayloadError(SlotDragPayloadError::Case::wrongFieldCount); }),
        row<SlotDragPayloadError>(
            "SlotDragPayloadError", "invalidIdentifier", SlotDragPayloadError::Case::invalidIdentifier,
            [] { return SlotDragPayloadError(SlotDragPayloadError::Case::invalidIdentifier); }),
        row<SlotDragPayloadError>(
            "SlotDragPayloadError", "wrongItemCount", SlotDragPayloadError::Case::wrongItemCount,
            [] { return SlotDragPayloadError(SlotDragPayloadError::Case::wrongItemCount); }),
        row<SlotDragPayloadError>(
            "SlotDragPayloadError", "unknownKind", SlotDragPayloadError::Case::unknownKind,
            [] { return SlotDragPayloadError(SlotDragPayloadError::Case::unknownKind); }),
        row<SlotDragPayloadError>(
            "SlotDragPayloadError", "invalidSetlist", SlotDragPayloadError::Case::invalidSetlist,
            [] { return SlotDragPayloadError(SlotDragPayloadError::Case::invalidSetlist); }),
        row<SlotDragPayloadError>(
            "SlotDragPayloadError", "invalidSlotNumber", SlotDragPayloadError::Case::invalidSlotNumber,
            [] { return SlotDragPayloadError(SlotDragPayloadError::Case::invalidSlotNumber); }),
        row<SlotDragPayloadError>(
            "SlotDragPayloadError", "slotOutOfRange", SlotDragPayloadError::Case::slotOutOfRange,
            [] { return SlotDragPayloadError(SlotDragPayloadError::Case::slotOutOfRange); }),
        row<SlotDragPayloadError>(
            "SlotDragPayloadError", "invalidSetlistID", SlotDragPayloadError::Case::invalidSetlistID,
            [] { return SlotDragPayloadError(SlotDragPayloadError::Case::invalidSetlistID); }),
        row<SlotDragPayloadError>(
            "SlotDragPayloadError", "invalidGridItem", SlotDragPayloadError::Case::invalidGridItem,
            [] { return SlotDragPayloadError(SlotDragPayloadError::Case::invalidGridItem); }),
        row<SlotDragPayloadError>(
            "SlotDragPayloadError", "invalidPosition", SlotDragPayloadError::Case::invalidPosition,
            [] { return SlotDragPayloadError(SlotDragPayloadError::Case::invalidPosition); }),
        row<SlotDragPayloadError>(
            "SlotDragPayloadError", "invalidExpectedSlot", SlotDragPayloadError::Case::invalidExpectedSlot,
            [] { return SlotDragPayloadError(SlotDragPayloadError::Case::invalidExpectedSlot); }),
        row<SlotDragPayloadError>(
            "SlotDragPayloadError", "descendingPositions", SlotDragPayloadError::Case::descendingPositions,
            [] { return SlotDragPayloadError(SlotDragPayloadError::Case::descendingPositions); }),
        row<SlotDragPayloadError>(
            "SlotDragPayloadError", "invalidSlotID", SlotDragPayloadError::Case::invalidSlotID,
            [] { return SlotDragPayloadError(SlotDragPayloadError::Case::invalidSlotID); }),
        row<SlotDragPayloadError>(
            "SlotDragPayloadError", "repeatedItem", SlotDragPayloadError::Case::repeatedItem,
            [] { return SlotDragPayloadError(SlotDragPayloadError::Case::repeatedItem); }),
        row<PlayedSecondaryError>("PlayedSecondaryError", "unreadable", PlayedSecondaryError::Case::unreadable,
                                  [] {
                                      // This case needs an object to speak of. Which one does not
                                      // matter to the test: kind and numbers are not looked for in
                                      // the text, only the form of the sentence and its
                                      // translation are checked.
                                      return PlayedSecondaryError::unreadable(
                                          {PCGSecondaryKind::waveSequence, 1, 1});
                                  }),
        row<InstrumentDelivery::NameError>("NameError", "invalid",
                                           InstrumentDelivery::NameError::Case::invalid,
                                           [] { return InstrumentDelivery::NameError::invalid(); }),
        row<CombiEditError>("CombiEditError", "invalidEdit", CombiEditError::Case::invalidEdit,
                            [] { return CombiEditError::invalidEdit(); }),
        row<CombiEditError>("CombiEditError", "changedSource", CombiEditError::Case::changedSource,
                            [] { return CombiEditError::changedSource(); }),
        row<CombiEditError>("CombiEditError", "changedProject", CombiEditError::Case::changedProject,
                            [] { return CombiEditError::changedProject(); }),
        row<CombiVariantError>("CombiVariantError", "invalidOrigin", CombiVariantError::Case::invalidOrigin,
                               [] { return CombiVariantError::invalidOrigin(); }),
        row<CombiVariantError>("CombiVariantError", "unsupportedSlot",
                               CombiVariantError::Case::unsupportedSlot,
                               [] { return CombiVariantError::unsupportedSlot(); }),
        row<CombiVariantError>("CombiVariantError", "staleProject", CombiVariantError::Case::staleProject,
                               [] { return CombiVariantError::staleProject(); }),
        row<DraftDependencyError>("DraftDependencyError", "missingSource",
                                  DraftDependencyError::Case::missingSource,
                                  [] { return DraftDependencyError::missingSource(); }),
        row<DraftDependencyError>("DraftDependencyError", "missingPCGPath",
                                  DraftDependencyError::Case::missingPCGPath,
                                  [] { return DraftDependencyError::missingPCGPath(); }),
        row<DraftDependencyError>("DraftDependencyError", "changedReference",
                                  DraftDependencyError::Case::changedReference,
                                  [] { return DraftDependencyError::changedReference(); }),
        row<DraftDependencyError>("DraftDependencyError", "invalidDraftAddress",
                                  DraftDependencyError::Case::invalidDraftAddress,
                                  [] { return DraftDependencyError::invalidDraftAddress(); }),
        row<DraftSlotEditError>("DraftSlotEditError", "invalidSlot", DraftSlotEditError::Case::invalidSlot,
                                [] { return DraftSlotEditError::invalidSlot(); }),
        row<DraftSlotEditError>("DraftSlotEditError", "outOfRange", DraftSlotEditError::Case::outOfRange,
                                [] { return DraftSlotEditError::outOfRange(); }),
        row<DraftSlotEditError>("DraftSlotEditError", "textNotRepresentable",
                                DraftSlotEditError::Case::textNotRepresentable,
                                [] { return DraftSlotEditError::textNotRepresentable(); }),
        row<DraftSlotEditError>("DraftSlotEditError", "unknownCommentTail",
                                DraftSlotEditError::Case::unknownCommentTail,
                                [] { return DraftSlotEditError::unknownCommentTail(); }),
        row<EmptySetTargetError>("EmptySetTargetError", "missingSource",
                                 EmptySetTargetError::Case::missingSource,
                                 [] { return EmptySetTargetError::missingSource(); }),
        row<EmptySetTargetError>("EmptySetTargetError", "unsupportedTemplate",
                                 EmptySetTargetError::Case::unsupportedTemplate,
                                 [] { return EmptySetTargetError::unsupportedTemplate(); }),
        row<EmptySetTargetError>("EmptySetTargetError", "changedProject",
                                 EmptySetTargetError::Case::changedProject,
                                 [] { return EmptySetTargetError::changedProject(); }),
        row<PCGProjectWriteError>(
            "PCGProjectWriteError", "blocked", PCGProjectWriteError::Case::blocked,
            [] { return PCGProjectWriteError::blocked({"Der Ausgabeordner existiert bereits."}); }),
        row<PCGProjectWriteError>("PCGProjectWriteError", "stalePlan", PCGProjectWriteError::Case::stalePlan,
                                  [] { return PCGProjectWriteError::stalePlan(); }),
        row<PCGProjectWriteError>("PCGProjectWriteError", "invalidSnapshot",
                                  PCGProjectWriteError::Case::invalidSnapshot,
                                  [] { return PCGProjectWriteError::invalidSnapshot(); }),
        row<PCGProjectWriteError>("PCGProjectWriteError", "invalidOutput",
                                  PCGProjectWriteError::Case::invalidOutput,
                                  [] { return PCGProjectWriteError::invalidOutput(); }),
        row<PCGProjectWriteError>("PCGProjectWriteError", "unsafeDestination",
                                  PCGProjectWriteError::Case::unsafeDestination,
                                  [] { return PCGProjectWriteError::unsafeDestination(); }),
        row<PCGProjectWriteError>("PCGProjectWriteError", "destinationExists",
                                  PCGProjectWriteError::Case::destinationExists,
                                  [] { return PCGProjectWriteError::destinationExists(); }),
        row<ProjectError>("ProjectError", "unsupportedSchema", ProjectError::Case::unsupportedSchema,
                          [] { return ProjectError::unsupportedSchema(99); }),
        row<ProjectError>("ProjectError", "duplicateSource", ProjectError::Case::duplicateSource,
                          [] { return ProjectError::duplicateSource(); }),
        row<ProjectError>("ProjectError", "duplicateResource", ProjectError::Case::duplicateResource,
                          [] { return ProjectError::duplicateResource(); }),
        row<ProjectError>("ProjectError", "duplicateRoot", ProjectError::Case::duplicateRoot,
                          [] { return ProjectError::duplicateRoot(); }),
        row<ProjectError>("ProjectError", "duplicateResourceIdentity",
                          ProjectError::Case::duplicateResourceIdentity,
                          [] { return ProjectError::duplicateResourceIdentity(); }),
        row<ProjectError>("ProjectError", "missingSource", ProjectError::Case::missingSource,
                          [] { return ProjectError::missingSource(); }),
        row<ProjectError>("ProjectError", "missingResource", ProjectError::Case::missingResource,
                          [] { return ProjectError::missingResource(); }),
        row<ProjectError>("ProjectError", "missingDependencyEndpoint",
                          ProjectError::Case::missingDependencyEndpoint,
                          [] { return ProjectError::missingDependencyEndpoint(); }),
        row<ProjectError>("ProjectError", "missingRoot", ProjectError::Case::missingRoot,
                          [] { return ProjectError::missingRoot(); }),
        row<ProjectError>("ProjectError", "duplicateDraftSetlist", ProjectError::Case::duplicateDraftSetlist,
                          [] { return ProjectError::duplicateDraftSetlist(); }),
        row<ProjectError>("ProjectError", "duplicateDraftSlot", ProjectError::Case::duplicateDraftSlot,
                          [] { return ProjectError::duplicateDraftSlot(); }),
        row<ProjectError>("ProjectError", "invalidDraftSlot", ProjectError::Case::invalidDraftSlot,
                          [] { return ProjectError::invalidDraftSlot(); }),
        row<ProjectError>("ProjectError", "missingDraftSetlist", ProjectError::Case::missingDraftSetlist,
                          [] { return ProjectError::missingDraftSetlist(); }),
        row<ProjectError>("ProjectError", "missingDraftSlot", ProjectError::Case::missingDraftSlot,
                          [] { return ProjectError::missingDraftSlot(); }),
        row<ProjectError>("ProjectError", "invalidDraftSetlistName",
                          ProjectError::Case::invalidDraftSetlistName,
                          [] { return ProjectError::invalidDraftSetlistName(); }),
        row<ProjectError>("ProjectError", "draftSetlistFull", ProjectError::Case::draftSetlistFull,
                          [] { return ProjectError::draftSetlistFull(); }),
        row<ProjectError>("ProjectError", "invalidDraftPosition", ProjectError::Case::invalidDraftPosition,
                          [] { return ProjectError::invalidDraftPosition(); }),
        row<ProjectError>("ProjectError", "sourceVersionMismatch", ProjectError::Case::sourceVersionMismatch,
                          [] { return ProjectError::sourceVersionMismatch(); }),
        row<ProjectError>("ProjectError", "draftSetlistNameTooLong",
                          ProjectError::Case::draftSetlistNameTooLong,
                          [] { return ProjectError::draftSetlistNameTooLong(); }),
        row<ProjectError>("ProjectError", "draftSetlistNameNotStorable",
                          ProjectError::Case::draftSetlistNameNotStorable,
                          [] { return ProjectError::draftSetlistNameNotStorable(); }),
        row<SlotBatchError>("SlotBatchError", "emptySelection", SlotBatchError::Case::emptySelection,
                            [] { return SlotBatchError::emptySelection(); }),
        row<SlotBatchError>("SlotBatchError", "staleProject", SlotBatchError::Case::staleProject,
                            [] { return SlotBatchError::staleProject(); }),
        row<WholeSetExportError>("WholeSetExportError", "missingBase", WholeSetExportError::Case::missingBase,
                                 [] { return WholeSetExportError::missingBase(); }),
        row<WholeSetExportError>("WholeSetExportError", "additionsNeedMerge",
                                 WholeSetExportError::Case::additionsNeedMerge,
                                 [] { return WholeSetExportError::additionsNeedMerge(); }),
        row<WholeSetExportError>("WholeSetExportError", "invalidOutput",
                                 WholeSetExportError::Case::invalidOutput,
                                 [] { return WholeSetExportError::invalidOutput(); }),
        row<WholeSetMergeError>("WholeSetMergeError", "protectedAddress",
                                WholeSetMergeError::Case::protectedAddress,
                                [] {
                                    // The detail is German, like the core's own sentences, and
                                    // contains umlauts, a hyphen and a slash. If it becomes part
                                    // of the description, the translation check covers it too, so
                                    // changing this text can call for an entry in the language
                                    // files.
                                    return WholeSetMergeError::protectedAddress(
                                        "Dynamisch erreichbare WaveSequence-/Drumkit-Plätze");
                                }),
        row<WholeSetMergeError>("WholeSetMergeError", "capacity", WholeSetMergeError::Case::capacity,
                                [] { return WholeSetMergeError::capacity(PCGObjectKind::program); }),
        row<WholeSetMergeError>("WholeSetMergeError", "blocked", WholeSetMergeError::Case::blocked,
                                [] {
                                    // A complete sentence as the reason. A family that passes such
                                    // a reason on as its whole description must still meet
                                    // isSentence, which a reason starting with a small letter
                                    // would not.
                                    return WholeSetMergeError::blocked(
                                        "Keine geprüfte No-Effect-Vorlage zum Aufräumen vorhanden.");
                                }),
        row<WholeSetMergeError>("WholeSetMergeError", "bankCollision",
                                WholeSetMergeError::Case::bankCollision,
                                [] { return WholeSetMergeError::bankCollision(); }),
        row<WholeSetMergeError>("WholeSetMergeError", "stalePlan", WholeSetMergeError::Case::stalePlan,
                                [] { return WholeSetMergeError::stalePlan(); }),
        row<ExportSetNameError>("ExportSetNameError", "invalid", ExportSetNameError::Case::invalid,
                                [] { return ExportSetNameError::invalid(); }),
        row<ProjectPlacementError>("ProjectPlacementError", "incompleteAnalysis",
                                   ProjectPlacementError::Case::incompleteAnalysis,
                                   [] { return ProjectPlacementError::incompleteAnalysis(); }),
        row<ProjectPlacementError>("ProjectPlacementError", "projectChanged",
                                   ProjectPlacementError::Case::projectChanged,
                                   [] { return ProjectPlacementError::projectChanged(); }),
        row<ProjectPlacementError>("ProjectPlacementError", "wholeSetNeedsDedicatedPlan",
                                   ProjectPlacementError::Case::wholeSetNeedsDedicatedPlan,
                                   [] { return ProjectPlacementError::wholeSetNeedsDedicatedPlan(); }),
        row<ProjectSlotPlanError>("ProjectSlotPlanError", "invalidRange",
                                  ProjectSlotPlanError::Case::invalidRange,
                                  [] { return ProjectSlotPlanError::invalidRange(); }),
        row<PCGReadError>("PCGReadError", "invalidChunk", PCGReadError::Case::invalidChunk,
                          [] { return PCGReadError::invalidChunk(64); }),
        row<PCGReadError>("PCGReadError", "unexpectedChild", PCGReadError::Case::unexpectedChild,
                          [] { return PCGReadError::unexpectedChild("XXXX"); }),
        row<PCGReadError>("PCGReadError", "unsupportedSize", PCGReadError::Case::unsupportedSize,
                          [] { return PCGReadError::unsupportedSize(); }),
        row<PCGReadError>("PCGReadError", "unsupportedHeader", PCGReadError::Case::unsupportedHeader,
                          [] { return PCGReadError::unsupportedHeader(); }),
        row<PCGReadError>("PCGReadError", "tooManyChunks", PCGReadError::Case::tooManyChunks,
                          [] { return PCGReadError::tooManyChunks(); }),
        row<PCGSetListError>("PCGSetListError", "unsupportedLayout", PCGSetListError::Case::unsupportedLayout,
                             [] { return PCGSetListError::unsupportedLayout(); }),
        row<PCGSetListError>("PCGSetListError", "duplicateObject", PCGSetListError::Case::duplicateObject,
                             [] { return PCGSetListError::duplicateObject(); }),
        row<SetlistSettingsError>("SetlistSettingsError", "invalidValue",
                                  SetlistSettingsError::Case::invalidValue,
                                  [] { return SetlistSettingsError::invalidValue(); }),
        row<SetlistSettingsError>("SetlistSettingsError", "changedProject",
                                  SetlistSettingsError::Case::changedProject,
                                  [] { return SetlistSettingsError::changedProject(); }),
        row<SoundEditError>("SoundEditError", "invalidSettings", SoundEditError::Case::invalidSettings,
                            [] { return SoundEditError::invalidSettings(); }),
        row<SoundEditError>("SoundEditError", "changedSource", SoundEditError::Case::changedSource,
                            [] { return SoundEditError::changedSource(); }),
        row<SoundEditError>("SoundEditError", "changedProject", SoundEditError::Case::changedProject,
                            [] { return SoundEditError::changedProject(); }),
        row<TargetPlanError>("TargetPlanError", "invalidSourceAddress",
                             TargetPlanError::Case::invalidSourceAddress,
                             [] { return TargetPlanError::invalidSourceAddress(); }),
        row<TargetPlanError>("TargetPlanError", "duplicateDemand", TargetPlanError::Case::duplicateDemand,
                             [] { return TargetPlanError::duplicateDemand(); }),
        row<TargetPlanError>("TargetPlanError", "duplicateSourceIdentity",
                             TargetPlanError::Case::duplicateSourceIdentity,
                             [] { return TargetPlanError::duplicateSourceIdentity(); }),
        row<TargetPlanError>("TargetPlanError", "invalidPinnedAddress",
                             TargetPlanError::Case::invalidPinnedAddress,
                             [] { return TargetPlanError::invalidPinnedAddress(); }),
        row<TargetPlanError>("TargetPlanError", "conflictingRepeatedDemand",
                             TargetPlanError::Case::conflictingRepeatedDemand,
                             [] { return TargetPlanError::conflictingRepeatedDemand(); }),
        row<TargetPlanError>("TargetPlanError", "sourceEngineMismatch",
                             TargetPlanError::Case::sourceEngineMismatch,
                             [] { return TargetPlanError::sourceEngineMismatch(); }),
        row<TargetPlanError>("TargetPlanError", "invalidAvailableAddress",
                             TargetPlanError::Case::invalidAvailableAddress,
                             [] { return TargetPlanError::invalidAvailableAddress(); }),
        row<TargetPlanError>("TargetPlanError", "insufficientCapacity",
                             TargetPlanError::Case::insufficientCapacity,
                             [] { return TargetPlanError::insufficientCapacity(PCGObjectKind::program); }),
        row<TargetPlanError>("TargetPlanError", "duplicateAvailableAddress",
                             TargetPlanError::Case::duplicateAvailableAddress,
                             [] { return TargetPlanError::duplicateAvailableAddress(); }),
        row<TargetPlanError>("TargetPlanError", "pinnedAddressUnavailable",
                             TargetPlanError::Case::pinnedAddressUnavailable,
                             [] { return TargetPlanError::pinnedAddressUnavailable(); }),
        row<TargetPlanError>("TargetPlanError", "pinnedAddressConflict",
                             TargetPlanError::Case::pinnedAddressConflict,
                             [] { return TargetPlanError::pinnedAddressConflict(); }),
        row<TargetPlanError>("TargetPlanError", "pinnedAddressIncompatible",
                             TargetPlanError::Case::pinnedAddressIncompatible,
                             [] { return TargetPlanError::pinnedAddressIncompatible(); }),
        row<TargetPlanError>("TargetPlanError", "missingSourcePCG", TargetPlanError::Case::missingSourcePCG,
                             [] { return TargetPlanError::missingSourcePCG(); }),
        row<PortableProjectError>("PortableProjectError", "missingProject",
                                  PortableProjectError::Case::missingProject,
                                  [] { return PortableProjectError::missingProject(); }),
        row<PortableProjectError>("PortableProjectError", "invalidPackage",
                                  PortableProjectError::Case::invalidPackage,
                                  [] { return PortableProjectError::invalidPackage(); }),
        row<PortableProjectError>("PortableProjectError", "changedFile",
                                  PortableProjectError::Case::changedFile,
                                  [] { return PortableProjectError::changedFile(); }),
        row<PortableProjectError>("PortableProjectError", "destinationExists",
                                  PortableProjectError::Case::destinationExists,
                                  [] { return PortableProjectError::destinationExists(); }),
        row<ProjectExportError>("ProjectExportError", "unresolvedDependencies",
                                ProjectExportError::Case::unresolvedDependencies,
                                [] { return ProjectExportError::unresolvedDependencies(); }),
        row<ProjectExportError>("ProjectExportError", "noPCGPlan", ProjectExportError::Case::noPCGPlan,
                                [] { return ProjectExportError::noPCGPlan(); }),
        row<ProjectExportError>("ProjectExportError", "unsafeDestination",
                                ProjectExportError::Case::unsafeDestination,
                                [] { return ProjectExportError::unsafeDestination(); }),
        row<ProjectExportError>("ProjectExportError", "destinationExists",
                                ProjectExportError::Case::destinationExists,
                                [] { return ProjectExportError::destinationExists(); }),
        row<ProjectExportError>("ProjectExportError", "destinationIsFile",
                                ProjectExportError::Case::destinationIsFile,
                                [] { return ProjectExportError::destinationIsFile("/Sets/Live Set"); }),
        row<ProjectExportError>("ProjectExportError", "parentIsFile", ProjectExportError::Case::parentIsFile,
                                [] { return ProjectExportError::parentIsFile("/Sets/Notes"); }),
        row<ProjectRepositoryError>("ProjectRepositoryError", "changedProject",
                                    ProjectRepositoryError::Case::changedProject,
                                    [] { return ProjectRepositoryError::changedProject(); }),
        row<ProjectRepositoryError>("ProjectRepositoryError", "projectBusy",
                                    ProjectRepositoryError::Case::projectBusy,
                                    [] { return ProjectRepositoryError::projectBusy(); }),
        row<StagedFileAuditError>("StagedFileAuditError", "outsideProject",
                                  StagedFileAuditError::Case::outsideProject,
                                  [] { return StagedFileAuditError::outsideProject(); }),
        row<DraftSampleCandidateError>("DraftSampleCandidateError", "noNormalKMPs",
                                       DraftSampleCandidateError::Case::noNormalKMPs,
                                       [] { return DraftSampleCandidateError::noNormalKMPs(); }),
        row<DraftSampleCandidateError>(
            "DraftSampleCandidateError", "malformedMultisampleAddress",
            DraftSampleCandidateError::Case::malformedMultisampleAddress,
            [] { return DraftSampleCandidateError::malformedMultisampleAddress(); }),
        row<MultisampleLinkError>("MultisampleLinkError", "unavailable",
                                  MultisampleLinkError::Case::unavailable,
                                  [] {
                                      // The reason is given as a full sentence with a capital
                                      // letter and a full stop, and it goes through the same
                                      // checks as texts fixed inside an error class.
                                      return MultisampleLinkError::unavailable(
                                          "Die passende lokale Samplebank wurde nicht gefunden.");
                                  }),
        row<SampleChainStageError>("SampleChainStageError", "missingOrAmbiguousSharedAudio",
                                   SampleChainStageError::Case::missingOrAmbiguousSharedAudio,
                                   [] { return SampleChainStageError::missingOrAmbiguousSharedAudio(); }),
        row<SampleChainStageError>("SampleChainStageError", "nestedSharedAudio",
                                   SampleChainStageError::Case::nestedSharedAudio,
                                   [] { return SampleChainStageError::nestedSharedAudio(); }),
        row<SampleChainStageError>("SampleChainStageError", "conflictingProjectResource",
                                   SampleChainStageError::Case::conflictingProjectResource,
                                   [] { return SampleChainStageError::conflictingProjectResource(); }),
        row<SampleChainStageError>("SampleChainStageError", "stagingOutsideProject",
                                   SampleChainStageError::Case::stagingOutsideProject,
                                   [] { return SampleChainStageError::stagingOutsideProject(); }),
        row<SamplePackageError>("SamplePackageError", "invalidPath", SamplePackageError::Case::invalidPath,
                                [] { return SamplePackageError::invalidPath(); }),
        row<SamplePackageError>("SamplePackageError", "incompleteBank",
                                SamplePackageError::Case::incompleteBank,
                                [] { return SamplePackageError::incompleteBank(); }),
        row<SamplePackageError>("SamplePackageError", "ambiguousSharedAudio",
                                SamplePackageError::Case::ambiguousSharedAudio,
                                [] { return SamplePackageError::ambiguousSharedAudio(); }),
        row<SamplePackageError>("SamplePackageError", "identityCollision",
                                SamplePackageError::Case::identityCollision,
                                [] { return SamplePackageError::identityCollision(); }),
        row<SamplePackageError>("SamplePackageError", "changedFile", SamplePackageError::Case::changedFile,
                                [] { return SamplePackageError::changedFile(); }),
        row<SamplePackageError>("SamplePackageError", "destinationExists",
                                SamplePackageError::Case::destinationExists,
                                [] { return SamplePackageError::destinationExists(); }),
        row<CompactExportError>("CompactExportError", "unresolved", CompactExportError::Case::unresolved,
                                [] { return CompactExportError::unresolved("Unbekannte Sample-Zone"); }),
        row<CompactExportError>("CompactExportError", "invalidOutput",
                                CompactExportError::Case::invalidOutput,
                                [] { return CompactExportError::invalidOutput(); }),
        row<CompactExportError>("CompactExportError", "changedSource",
                                CompactExportError::Case::changedSource,
                                [] { return CompactExportError::changedSource(); }),
        row<FingerprintError>("FingerprintError", "unsupportedInput",
                              FingerprintError::Case::unsupportedInput,
                              [] { return FingerprintError::unsupportedInput(); }),
        row<FingerprintError>("FingerprintError", "sourceChanged", FingerprintError::Case::sourceChanged,
                              [] { return FingerprintError::sourceChanged(); }),
        row<KGEReadError>("KGEReadError", "unsupportedLayout", KGEReadError::Case::unsupportedLayout,
                          [] { return KGEReadError::unsupportedLayout(); }),
        row<KSCTextError>("KSCTextError", "unsupportedText", KSCTextError::Case::unsupportedText,
                          [] { return KSCTextError::unsupportedText(); }),
        row<PreviewError>("PreviewError", "missingOrAmbiguousSharedAudio",
                          PreviewError::Case::missingOrAmbiguousSharedAudio,
                          [] { return PreviewError::missingOrAmbiguousSharedAudio(); }),
        row<PreviewError>("PreviewError", "unsupportedSize", PreviewError::Case::unsupportedSize,
                          [] { return PreviewError::unsupportedSize(); }),
        row<PreviewError>("PreviewError", "mismatchedSampleRate", PreviewError::Case::mismatchedSampleRate,
                          [] { return PreviewError::mismatchedSampleRate(); }),
        row<SampleReadError>("SampleReadError", "unsupportedLayout", SampleReadError::Case::unsupportedLayout,
                             [] { return SampleReadError::unsupportedLayout(); }),
        row<SampleReadError>("SampleReadError", "invalidReference", SampleReadError::Case::invalidReference,
                             [] { return SampleReadError::invalidReference(); }),
        row<StereoPairError>("StereoPairError", "mismatchedMultisamples",
                             StereoPairError::Case::mismatchedMultisamples,
                             [] { return StereoPairError::mismatchedMultisamples(); }),
        row<StereoPairError>("StereoPairError", "mismatchedSamples", StereoPairError::Case::mismatchedSamples,
                             [] { return StereoPairError::mismatchedSamples(); }),
        row<AppUpdateConfigurationError>("AppUpdateConfigurationError", "invalidFeed",
                                         AppUpdateConfigurationError::Case::invalidFeed,
                                         [] { return AppUpdateConfigurationError::invalidFeed(); }),
        row<AppUpdateConfigurationError>("AppUpdateConfigurationError", "invalidKey",
                                         AppUpdateConfigurationError::Case::invalidKey,
                                         [] { return AppUpdateConfigurationError::invalidKey(); }),
        row<AppUpdateError>("AppUpdateError", "noNewerVersion", AppUpdateError::Case::noNewerVersion,
                            [] { return AppUpdateError(AppUpdateError::Case::noNewerVersion); }),
        row<AppUpdateError>("AppUpdateError", "feedUnreadable", AppUpdateError::Case::feedUnreadable,
                            [] { return AppUpdateError(AppUpdateError::Case::feedUnreadable); }),
        row<AppUpdateError>("AppUpdateError", "downloadFailed", AppUpdateError::Case::downloadFailed,
                            [] { return AppUpdateError(AppUpdateError::Case::downloadFailed); }),
        row<AppUpdateError>("AppUpdateError", "signatureInvalid", AppUpdateError::Case::signatureInvalid,
                            [] { return AppUpdateError(AppUpdateError::Case::signatureInvalid); }),
        row<AppUpdateError>("AppUpdateError", "packageInvalid", AppUpdateError::Case::packageInvalid,
                            [] { return AppUpdateError(AppUpdateError::Case::packageInvalid); }),
        row<AppUpdateError>("AppUpdateError", "installFailed", AppUpdateError::Case::installFailed,
                            [] { return AppUpdateError(AppUpdateError::Case::installFailed); }),
        row<AppUpdateError>("AppUpdateError", "notNewer", AppUpdateError::Case::notNewer,
                            [] { return AppUpdateError(AppUpdateError::Case::notNewer); }),
        row<AppUpdateError>("AppUpdateError", "programMissing", AppUpdateError::Case::programMissing,
                            [] { return AppUpdateError(AppUpdateError::Case::programMissing); }),
        row<AppUpdateError>("AppUpdateError", "serverUnreachable", AppUpdateError::Case::serverUnreachable,
                            [] { return AppUpdateError(AppUpdateError::Case::serverUnreachable, "updates.example.org"); }),
        row<AppUpdateError>("AppUpdateError", "insecureRedirect", AppUpdateError::Case::insecureRedirect,
                            [] { return AppUpdateError(AppUpdateError::Case::insecureRedirect, "updates.example.org"); }),
        row<AppUpdateError>("AppUpdateError", "tooManyRedirects", AppUpdateError::Case::tooManyRedirects,
                            [] { return AppUpdateError(AppUpdateError::Case::tooManyRedirects, "updates.example.org"); }),
        row<AppUpdateError>("AppUpdateError", "redirectLoop", AppUpdateError::Case::redirectLoop,
                            [] { return AppUpdateError(AppUpdateError::Case::redirectLoop, "updates.example.org"); }),
        row<AppUpdateError>("AppUpdateError", "httpStatus", AppUpdateError::Case::httpStatus,
                            [] { return AppUpdateError(AppUpdateError::Case::httpStatus, "updates.example.org", 404); }),
        row<AppUpdateError>("AppUpdateError", "shortBody", AppUpdateError::Case::shortBody,
                            [] { return AppUpdateError(AppUpdateError::Case::shortBody, "updates.example.org"); }),
        row<AppUpdateError>("AppUpdateError", "bodyTooLarge", AppUpdateError::Case::bodyTooLarge,
                            [] { return AppUpdateError(AppUpdateError::Case::bodyTooLarge, "updates.example.org"); }),
        row<AppUpdateError>("AppUpdateError", "feedTooLarge", AppUpdateError::Case::feedTooLarge,
                            [] { return AppUpdateError(AppUpdateError::Case::feedTooLarge, "updates.example.org"); }),
        row<AppUpdateError>("AppUpdateError", "feedMismatch", AppUpdateError::Case::feedMismatch,
                            [] { return AppUpdateError(AppUpdateError::Case::feedMismatch); }),
        row<AppUpdateError>("AppUpdateError", "transferStalled", AppUpdateError::Case::transferStalled,
                            [] { return AppUpdateError(AppUpdateError::Case::transferStalled, "updates.example.org"); }),
        row<AppUpdateError>("AppUpdateError", "feedTooSlow", AppUpdateError::Case::feedTooSlow,
                            [] { return AppUpdateError(AppUpdateError::Case::feedTooSlow, "updates.example.org"); }),
        row<AppUpdateError>("AppUpdateError", "installationReadOnly", AppUpdateError::Case::installationReadOnly,
                            [] { return AppUpdateError(AppUpdateError::Case::installationReadOnly, "/usr/local/lib/tessaro"); }),
        row<StagingError>("StagingError", "sourceChanged", StagingError::Case::sourceChanged,
                          [] { return StagingError::sourceChanged(); }),
        row<StagingError>("StagingError", "copyVerificationFailed",
                          StagingError::Case::copyVerificationFailed,
                          [] { return StagingError::copyVerificationFailed(); }),
        row<StagingError>("StagingError", "destinationOutsideProject",
                          StagingError::Case::destinationOutsideProject,
                          [] { return StagingError::destinationOutsideProject(); }),
        row<PCGDraftOverlayError>("PCGDraftOverlayError", "invalidDraft",
                                  PCGDraftOverlayError::Case::invalidDraft,
                                  [] { return PCGDraftOverlayError::invalidDraft(); }),
        row<PCGDraftOverlayError>("PCGDraftOverlayError", "invalidTargetSnapshots",
                                  PCGDraftOverlayError::Case::invalidTargetSnapshots,
                                  [] { return PCGDraftOverlayError::invalidTargetSnapshots(); }),
        row<PCGDraftOverlayError>("PCGDraftOverlayError", "destinationExists",
                                  PCGDraftOverlayError::Case::destinationExists,
                                  [] { return PCGDraftOverlayError::destinationExists(); }),
        row<PCGDraftOverlayError>("PCGDraftOverlayError", "destinationInsideSourceFolder",
                                  PCGDraftOverlayError::Case::destinationInsideSourceFolder,
                                  [] { return PCGDraftOverlayError::destinationInsideSourceFolder(); }),
        row<PCGSlotCopyError>("PCGSlotCopyError", "invalidSnapshot", PCGSlotCopyError::Case::invalidSnapshot,
                              [] { return PCGSlotCopyError::invalidSnapshot(); }),
        row<PCGSlotCopyError>("PCGSlotCopyError", "unsupportedEdit", PCGSlotCopyError::Case::unsupportedEdit,
                              [] { return PCGSlotCopyError::unsupportedEdit(); }),
        row<PCGSlotCopyError>("PCGSlotCopyError", "duplicateTarget", PCGSlotCopyError::Case::duplicateTarget,
                              [] { return PCGSlotCopyError::duplicateTarget(); }),
        row<PCGSlotCopyError>("PCGSlotCopyError", "sourceChanged", PCGSlotCopyError::Case::sourceChanged,
                              [] { return PCGSlotCopyError::sourceChanged(); }),
        row<PCGSlotCopyError>("PCGSlotCopyError", "invalidSetlistName",
                              PCGSlotCopyError::Case::invalidSetlistName,
                              [] { return PCGSlotCopyError::invalidSetlistName(); }),
        row<PCGSlotCopyError>("PCGSlotCopyError", "duplicateSetlist",
                              PCGSlotCopyError::Case::duplicateSetlist,
                              [] { return PCGSlotCopyError::duplicateSetlist(); }),
        row<PCGSlotCopyError>("PCGSlotCopyError", "destinationExists",
                              PCGSlotCopyError::Case::destinationExists,
                              [] { return PCGSlotCopyError::destinationExists(); }),
        row<PCGSlotCopyError>("PCGSlotCopyError", "destinationInsideSourceFolder",
                              PCGSlotCopyError::Case::destinationInsideSourceFolder,
                              [] { return PCGSlotCopyError::destinationInsideSourceFolder(); }),
        row<PCGSlotCopyError>("PCGSlotCopyError", "invalidOutput", PCGSlotCopyError::Case::invalidOutput,
                              [] { return PCGSlotCopyError::invalidOutput(); }),
        row<PCGSlotEditError>("PCGSlotEditError", "invalidSlot", PCGSlotEditError::Case::invalidSlot,
                              [] { return PCGSlotEditError::invalidSlot(); }),
        row<PCGSlotEditError>("PCGSlotEditError", "unsupportedEdit", PCGSlotEditError::Case::unsupportedEdit,
                              [] { return PCGSlotEditError::unsupportedEdit(); }),
        row<PCGSlotPatchError>("PCGSlotPatchError", "invalidSlot", PCGSlotPatchError::Case::invalidSlot,
                               [] { return PCGSlotPatchError::invalidSlot(); }),
        row<PCGSlotPatchError>("PCGSlotPatchError", "sourceChanged", PCGSlotPatchError::Case::sourceChanged,
                               [] { return PCGSlotPatchError::sourceChanged(); }),
        row<PCGSlotPatchError>("PCGSlotPatchError", "unsupportedEdit",
                               PCGSlotPatchError::Case::unsupportedEdit,
                               [] { return PCGSlotPatchError::unsupportedEdit(); }),
        row<PCGSlotPatchError>("PCGSlotPatchError", "destinationExists",
                               PCGSlotPatchError::Case::destinationExists,
                               [] { return PCGSlotPatchError::destinationExists(); }),
        row<PCGSlotPatchError>("PCGSlotPatchError", "destinationIsSource",
                               PCGSlotPatchError::Case::destinationIsSource,
                               [] { return PCGSlotPatchError::destinationIsSource(); }),
        row<PCGSlotPatchError>("PCGSlotPatchError", "destinationInsideSourceFolder",
                               PCGSlotPatchError::Case::destinationInsideSourceFolder,
                               [] { return PCGSlotPatchError::destinationInsideSourceFolder(); }),
        row<PCGSlotPatchError>("PCGSlotPatchError", "invalidOutput", PCGSlotPatchError::Case::invalidOutput,
                               [] { return PCGSlotPatchError::invalidOutput(); }),
        row<SlotPositionError>("SlotPositionError", "occupied", SlotPositionError::Case::occupied,
                               [] { return SlotPositionError::occupied(); }),
        row<JSONDocumentError>("JSONDocumentError", "nestedTooDeeply",
                               JSONDocumentError::Case::nestedTooDeeply,
                               [] { return JSONDocumentError(JSONDocumentError::Case::nestedTooDeeply); }),
        row<JSONDocumentError>("JSONDocumentError", "malformed", JSONDocumentError::Case::malformed,
                               [] { return JSONDocumentError(JSONDocumentError::Case::malformed); }),
        row<JSONDocumentError>("JSONDocumentError", "invalidMember", JSONDocumentError::Case::invalidMember,
                               [] { return JSONDocumentError::invalidMember("sources[3].id"); }),
        row<JSONDocumentError>("JSONDocumentError", "tooLarge", JSONDocumentError::Case::tooLarge,
                               [] { return JSONDocumentError::tooLarge("libraryEntries"); }),
        row<SourceArchiveError>("SourceArchiveError", "unsafePath", SourceArchiveError::Case::unsafePath,
                                [] { return SourceArchiveError::unsafePath(); }),
        row<SourceArchiveError>("SourceArchiveError", "changed", SourceArchiveError::Case::changed,
                                [] { return SourceArchiveError::changed(); }),
        row<SourceArchiveError>("SourceArchiveError", "invalidManifest",
                                SourceArchiveError::Case::invalidManifest,
                                [] { return SourceArchiveError::invalidManifest(); }),
        row<SourceArchiveError>("SourceArchiveError", "destinationExists",
                                SourceArchiveError::Case::destinationExists,
                                [] { return SourceArchiveError::destinationExists(); }),
        row<TargetAllowlistError>("TargetAllowlistError", "invalidEntry",
                                  TargetAllowlistError::Case::invalidEntry,
                                  [] { return TargetAllowlistError::invalidEntry("U-Z:1"); }),
        row<TargetAllowlistError>("TargetAllowlistError", "duplicateAddress",
                                  TargetAllowlistError::Case::duplicateAddress,
                                  [] { return TargetAllowlistError::duplicateAddress(); }),
        row<TargetAllowlistError>("TargetAllowlistError", "empty", TargetAllowlistError::Case::empty,
                                  [] { return TargetAllowlistError::empty(); }),
        row<PCGLinkedCopyPlanError>("PCGLinkedCopyPlanError", "invalidSlot",
                                    PCGLinkedCopyPlanError::Case::invalidSlot,
                                    [] { return PCGLinkedCopyPlanError::invalidSlot(); }),
        row<PCGLinkedCopyPlanError>("PCGLinkedCopyPlanError", "unsupportedCombi",
                                    PCGLinkedCopyPlanError::Case::unsupportedCombi,
                                    [] { return PCGLinkedCopyPlanError::unsupportedCombi(); }),
        row<PCGLinkedCopyPlanError>("PCGLinkedCopyPlanError", "invalidProgramMapping",
                                    PCGLinkedCopyPlanError::Case::invalidProgramMapping,
                                    [] { return PCGLinkedCopyPlanError::invalidProgramMapping(); }),
        row<PCGLinkedCopyPlanError>("PCGLinkedCopyPlanError", "duplicateProgramTarget",
                                    PCGLinkedCopyPlanError::Case::duplicateProgramTarget,
                                    [] { return PCGLinkedCopyPlanError::duplicateProgramTarget(); }),
        row<PCGLinkedCopyPlanError>("PCGLinkedCopyPlanError", "programNotReferenced",
                                    PCGLinkedCopyPlanError::Case::programNotReferenced,
                                    [] { return PCGLinkedCopyPlanError::programNotReferenced(); }),
        row<PCGLinkedCopyPlanError>("PCGLinkedCopyPlanError", "incompatibleBank",
                                    PCGLinkedCopyPlanError::Case::incompatibleBank,
                                    [] { return PCGLinkedCopyPlanError::incompatibleBank(); }),
        row<PCGLinkedCopyError>("PCGLinkedCopyError", "invalidChain", PCGLinkedCopyError::Case::invalidChain,
                                [] { return PCGLinkedCopyError::invalidChain(); }),
        row<PCGLinkedCopyError>("PCGLinkedCopyError", "slotSnapshotChanged",
                                PCGLinkedCopyError::Case::slotSnapshotChanged,
                                [] { return PCGLinkedCopyError::slotSnapshotChanged(); }),
        row<PCGLinkedCopyError>("PCGLinkedCopyError", "destinationExists",
                                PCGLinkedCopyError::Case::destinationExists,
                                [] { return PCGLinkedCopyError::destinationExists(); }),
        row<PCGLinkedCopyError>("PCGLinkedCopyError", "destinationInsideSourceFolder",
                                PCGLinkedCopyError::Case::destinationInsideSourceFolder,
                                [] { return PCGLinkedCopyError::destinationInsideSourceFolder(); }),
        row<PCGLinkedCopyError>("PCGLinkedCopyError", "invalidOutput",
                                PCGLinkedCopyError::Case::invalidOutput,
                                [] { return PCGLinkedCopyError::invalidOutput(); }),
        row<PCGLinkedBatchError>("PCGLinkedBatchError", "emptyPlans", PCGLinkedBatchError::Case::emptyPlans,
                                 [] { return PCGLinkedBatchError::emptyPlans(); }),
        row<PCGLinkedBatchError>("PCGLinkedBatchError", "invalidChain",
                                 PCGLinkedBatchError::Case::invalidChain,
                                 [] { return PCGLinkedBatchError::invalidChain(); }),
        row<PCGLinkedBatchError>("PCGLinkedBatchError", "duplicateTargetSlot",
                                 PCGLinkedBatchError::Case::duplicateTargetSlot,
                                 [] { return PCGLinkedBatchError::duplicateTargetSlot(); }),
        row<PCGLinkedBatchError>("PCGLinkedBatchError", "conflictingTargetObject",
                                 PCGLinkedBatchError::Case::conflictingTargetObject,
                                 [] { return PCGLinkedBatchError::conflictingTargetObject(); }),
        row<PCGLinkedBatchError>("PCGLinkedBatchError", "slotSnapshotChanged",
                                 PCGLinkedBatchError::Case::slotSnapshotChanged,
                                 [] { return PCGLinkedBatchError::slotSnapshotChanged(); }),
        row<PCGLinkedBatchError>("PCGLinkedBatchError", "destinationExists",
                                 PCGLinkedBatchError::Case::destinationExists,
                                 [] { return PCGLinkedBatchError::destinationExists(); }),
        row<PCGLinkedBatchError>("PCGLinkedBatchError", "destinationInsideSourceFolder",
                                 PCGLinkedBatchError::Case::destinationInsideSourceFolder,
                                 [] { return PCGLinkedBatchError::destinationInsideSourceFolder(); }),
        row<PCGLinkedBatchError>("PCGLinkedBatchError", "invalidOutput",
                                 PCGLinkedBatchError::Case::invalidOutput,
                                 [] { return PCGLinkedBatchError::invalidOutput(); }),
        row<PCGMultiSourceCombiPlanError>("PCGMultiSourceCombiPlanError", "invalidSlot",
                                          PCGMultiSourceCombiPlanError::Case::invalidSlot,
                                          [] { return PCGMultiSourceCombiPlanError::invalidSlot(); }),
        row<PCGMultiSourceCombiPlanError>("PCGMultiSourceCombiPlanError", "invalidCombi",
                                          PCGMultiSourceCombiPlanError::Case::invalidCombi,
                                          [] { return PCGMultiSourceCombiPlanError::invalidCombi(); }),
        row<PCGMultiSourceCombiPlanError>(
            "PCGMultiSourceCombiPlanError", "incompleteProgramMap",
            PCGMultiSourceCombiPlanError::Case::incompleteProgramMap,
            [] { return PCGMultiSourceCombiPlanError::incompleteProgramMap(); }),
        row<PCGMultiSourceCombiPlanError>(
            "PCGMultiSourceCombiPlanError", "duplicateProgramTarget",
            PCGMultiSourceCombiPlanError::Case::duplicateProgramTarget,
            [] { return PCGMultiSourceCombiPlanError::duplicateProgramTarget(); }),
        row<PCGMultiSourceCombiPlanError>("PCGMultiSourceCombiPlanError", "incompatibleBank",
                                          PCGMultiSourceCombiPlanError::Case::incompatibleBank,
                                          [] { return PCGMultiSourceCombiPlanError::incompatibleBank(); }),
        row<PCGMultiSourceCombiPlanError>(
            "PCGMultiSourceCombiPlanError", "unsupportedProgramReference",
            PCGMultiSourceCombiPlanError::Case::unsupportedProgramReference,
            [] { return PCGMultiSourceCombiPlanError::unsupportedProgramReference(); }),
        row<PCGMultiSourceCombiError>("PCGMultiSourceCombiError", "invalidPlan",
                                      PCGMultiSourceCombiError::Case::invalidPlan,
                                      [] { return PCGMultiSourceCombiError::invalidPlan(); }),
        row<PCGMultiSourceCombiError>("PCGMultiSourceCombiError", "sourceChanged",
                                      PCGMultiSourceCombiError::Case::sourceChanged,
                                      [] { return PCGMultiSourceCombiError::sourceChanged(); }),
        row<PCGMultiSourceCombiError>("PCGMultiSourceCombiError", "targetChanged",
                                      PCGMultiSourceCombiError::Case::targetChanged,
                                      [] { return PCGMultiSourceCombiError::targetChanged(); }),
        row<PCGMultiSourceCombiError>("PCGMultiSourceCombiError", "invalidRemap",
                                      PCGMultiSourceCombiError::Case::invalidRemap,
                                      [] { return PCGMultiSourceCombiError::invalidRemap(); }),
        row<PCGMultiSourceCombiError>("PCGMultiSourceCombiError", "duplicateTargetSlot",
                                      PCGMultiSourceCombiError::Case::duplicateTargetSlot,
                                      [] { return PCGMultiSourceCombiError::duplicateTargetSlot(); }),
        row<PCGMultiSourceCombiError>("PCGMultiSourceCombiError", "conflictingTargetProgram",
                                      PCGMultiSourceCombiError::Case::conflictingTargetProgram,
                                      [] { return PCGMultiSourceCombiError::conflictingTargetProgram(); }),
        row<PCGMultiSourceCombiError>("PCGMultiSourceCombiError", "destinationExists",
                                      PCGMultiSourceCombiError::Case::destinationExists,
                                      [] { return PCGMultiSourceCombiError::destinationExists(); }),
        row<PCGMultiSourceCombiError>("PCGMultiSourceCombiError", "invalidOutput",
                                      PCGMultiSourceCombiError::Case::invalidOutput,
                                      [] { return PCGMultiSourceCombiError::invalidOutput(); }),
        row<PCGMultiSourceProgramSlotError>("PCGMultiSourceProgramSlotError", "invalidChain",
                                            PCGMultiSourceProgramSlotError::Case::invalidChain,
                                            [] { return PCGMultiSourceProgramSlotError::invalidChain(); }),
        row<PCGMultiSourceProgramSlotError>(
            "PCGMultiSourceProgramSlotError", "sourceSlotChanged",
            PCGMultiSourceProgramSlotError::Case::sourceSlotChanged,
            [] { return PCGMultiSourceProgramSlotError::sourceSlotChanged(); }),
        row<PCGMultiSourceProgramSlotError>(
            "PCGMultiSourceProgramSlotError", "targetSlotChanged",
            PCGMultiSourceProgramSlotError::Case::targetSlotChanged,
            [] { return PCGMultiSourceProgramSlotError::targetSlotChanged(); }),
        row<PCGMultiSourceProgramSlotError>(
            "PCGMultiSourceProgramSlotError", "destinationExists",
            PCGMultiSourceProgramSlotError::Case::destinationExists,
            [] { return PCGMultiSourceProgramSlotError::destinationExists(); }),
        row<PCGMultiSourceProgramSlotError>("PCGMultiSourceProgramSlotError", "invalidOutput",
                                            PCGMultiSourceProgramSlotError::Case::invalidOutput,
                                            [] { return PCGMultiSourceProgramSlotError::invalidOutput(); }),
        row<PCGMultiSourceProgramSlotBatchError>(
            "PCGMultiSourceProgramSlotBatchError", "emptyCopies",
            PCGMultiSourceProgramSlotBatchError::Case::emptyCopies,
            [] { return PCGMultiSourceProgramSlotBatchError::emptyCopies(); }),
        row<PCGMultiSourceProgramSlotBatchError>(
            "PCGMultiSourceProgramSlotBatchError", "invalidChain",
            PCGMultiSourceProgramSlotBatchError::Case::invalidChain,
            [] { return PCGMultiSourceProgramSlotBatchError::invalidChain(); }),
        row<PCGMultiSourceProgramSlotBatchError>(
            "PCGMultiSourceProgramSlotBatchError", "duplicateTargetSlot",
            PCGMultiSourceProgramSlotBatchError::Case::duplicateTargetSlot,
            [] { return PCGMultiSourceProgramSlotBatchError::duplicateTargetSlot(); }),
        row<PCGMultiSourceProgramSlotBatchError>(
            "PCGMultiSourceProgramSlotBatchError", "conflictingTargetProgram",
            PCGMultiSourceProgramSlotBatchError::Case::conflictingTargetProgram,
            [] { return PCGMultiSourceProgramSlotBatchError::conflictingTargetProgram(); }),
        row<PCGMultiSourceProgramSlotBatchError>(
            "PCGMultiSourceProgramSlotBatchError", "sourceSlotChanged",
            PCGMultiSourceProgramSlotBatchError::Case::sourceSlotChanged,
            [] { return PCGMultiSourceProgramSlotBatchError::sourceSlotChanged(); }),
        row<PCGMultiSourceProgramSlotBatchError>(
            "PCGMultiSourceProgramSlotBatchError", "targetSlotChanged",
            PCGMultiSourceProgramSlotBatchError::Case::targetSlotChanged,
            [] { return PCGMultiSourceProgramSlotBatchError::targetSlotChanged(); }),
        row<PCGMultiSourceProgramSlotBatchError>(
            "PCGMultiSourceProgramSlotBatchError", "destinationExists",
            PCGMultiSourceProgramSlotBatchError::Case::destinationExists,
            [] { return PCGMultiSourceProgramSlotBatchError::destinationExists(); }),
        row<PCGMultiSourceProgramSlotBatchError>(
            "PCGMultiSourceProgramSlotBatchError", "invalidOutput",
            PCGMultiSourceProgramSlotBatchError::Case::invalidOutput,
            [] { return PCGMultiSourceProgramSlotBatchError::invalidOutput(); }),
        row<PCGMultiSourceProgramError>("PCGMultiSourceProgramError", "emptyCopies",
                                        PCGMultiSourceProgramError::Case::emptyCopies,
                                        [] { return PCGMultiSourceProgramError::emptyCopies(); }),
        row<PCGMultiSourceProgramError>("PCGMultiSourceProgramError", "invalidAddress",
                                        PCGMultiSourceProgramError::Case::invalidAddress,
                                        [] { return PCGMultiSourceProgramError::invalidAddress(); }),
        row<PCGMultiSourceProgramError>("PCGMultiSourceProgramError", "duplicateTarget",
                                        PCGMultiSourceProgramError::Case::duplicateTarget,
                                        [] { return PCGMultiSourceProgramError::duplicateTarget(); }),
        row<PCGMultiSourceProgramError>(
            "PCGMultiSourceProgramError", "conflictingSourceIdentity",
            PCGMultiSourceProgramError::Case::conflictingSourceIdentity,
            [] { return PCGMultiSourceProgramError::conflictingSourceIdentity(); }),
        row<PCGMultiSourceProgramError>("PCGMultiSourceProgramError", "incompatibleBank",
                                        PCGMultiSourceProgramError::Case::incompatibleBank,
                                        [] { return PCGMultiSourceProgramError::incompatibleBank(); }),
        row<PCGMultiSourceProgramError>("PCGMultiSourceProgramError", "invalidSnapshot",
                                        PCGMultiSourceProgramError::Case::invalidSnapshot,
                                        [] { return PCGMultiSourceProgramError::invalidSnapshot(); }),
        row<PCGMultiSourceProgramError>("PCGMultiSourceProgramError", "destinationExists",
                                        PCGMultiSourceProgramError::Case::destinationExists,
                                        [] { return PCGMultiSourceProgramError::destinationExists(); }),
        row<PCGMultiSourceProgramError>(
            "PCGMultiSourceProgramError", "destinationInsideSourceFolder",
            PCGMultiSourceProgramError::Case::destinationInsideSourceFolder,
            [] { return PCGMultiSourceProgramError::destinationInsideSourceFolder(); }),
        row<PCGMultiSourceProgramError>("PCGMultiSourceProgramError", "invalidOutput",
                                        PCGMultiSourceProgramError::Case::invalidOutput,
                                        [] { return PCGMultiSourceProgramError::invalidOutput(); }),
        row<PCGObjectCopyError>("PCGObjectCopyError", "emptyOperations",
                                PCGObjectCopyError::Case::emptyOperations,
                                [] { return PCGObjectCopyError::emptyOperations(); }),
        row<PCGObjectCopyError>("PCGObjectCopyError", "crossBankOrKind",
                                PCGObjectCopyError::Case::crossBankOrKind,
                                [] { return PCGObjectCopyError::crossBankOrKind(); }),
        row<PCGObjectCopyError>("PCGObjectCopyError", "duplicateTarget",
                                PCGObjectCopyError::Case::duplicateTarget,
                                [] { return PCGObjectCopyError::duplicateTarget(); }),
        row<PCGObjectCopyError>("PCGObjectCopyError", "invalidSnapshot",
                                PCGObjectCopyError::Case::invalidSnapshot,
                                [] { return PCGObjectCopyError::invalidSnapshot(); }),
        row<PCGObjectCopyError>("PCGObjectCopyError", "invalidCombiRemap",
                                PCGObjectCopyError::Case::invalidCombiRemap,
                                [] { return PCGObjectCopyError::invalidCombiRemap(); }),
        row<PCGObjectCopyError>("PCGObjectCopyError", "missingProgramCopy",
                                PCGObjectCopyError::Case::missingProgramCopy,
                                [] { return PCGObjectCopyError::missingProgramCopy(); }),
        row<PCGObjectCopyError>("PCGObjectCopyError", "destinationExists",
                                PCGObjectCopyError::Case::destinationExists,
                                [] { return PCGObjectCopyError::destinationExists(); }),
        row<PCGObjectCopyError>("PCGObjectCopyError", "destinationInsideSourceFolder",
                                PCGObjectCopyError::Case::destinationInsideSourceFolder,
                                [] { return PCGObjectCopyError::destinationInsideSourceFolder(); }),
        row<PCGObjectCopyError>("PCGObjectCopyError", "invalidOutput",
                                PCGObjectCopyError::Case::invalidOutput,
                                [] { return PCGObjectCopyError::invalidOutput(); }),
        // Variants of a case with findings or context of their own.
        row<PCGReadError>("PCGReadError", "unsupportedSize", PCGReadError::Case::unsupportedSize,
                          [] { return PCGReadError::attributesMissing(); }),
        row<PCGSetListError>("PCGSetListError", "unsupportedLayout", PCGSetListError::Case::unsupportedLayout,
                             [] { return PCGSetListError::checksumMismatch("PRG1"); }),
        row<PCGSetListError>("PCGSetListError", "unsupportedLayout", PCGSetListError::Case::unsupportedLayout,
                             [] { return PCGSetListError::bankMissing("SLS1"); }),
        row<PCGSetListError>("PCGSetListError", "unsupportedLayout", PCGSetListError::Case::unsupportedLayout,
                             [] { return PCGSetListError::invalidBank("CMB1"); }),
        row<PCGSetListError>("PCGSetListError", "unsupportedLayout", PCGSetListError::Case::unsupportedLayout,
                             [] { return PCGSetListError::nameMirror(3); }),
        row<PCGSetListError>("PCGSetListError", "unsupportedLayout", PCGSetListError::Case::unsupportedLayout,
                             [] { return PCGSetListError::invalidSlot(3, 7); }),
        row<SampleReadError>("SampleReadError", "unsupportedLayout", SampleReadError::Case::unsupportedLayout,
                             [] { return SampleReadError::changedWhileRead(); }),
        row<FingerprintError>("FingerprintError", "sourceChanged", FingerprintError::Case::sourceChanged,
                              [] { return FingerprintError::targetChanged(); }),
        row<EmptySetTargetError>("EmptySetTargetError", "unsupportedTemplate",
                                 EmptySetTargetError::Case::unsupportedTemplate,
                                 [] { return EmptySetTargetError::unsupportedTemplateWithWayOut(2, 1, 0); }),
    };
}

// The names of an enumeration's cases written between `open` and `close` of `text`, one or more a line;
// comments after a case may hold commas of their own, so each line loses its comment first.
std::vector<std::string> caseNames(const std::string& text, std::size_t open, std::size_t close) {
    // Collected in the order of the header, one entry per enumerator. An enumeration without cases
    // gives an empty list, and its family then asks for no rows.
    std::vector<std::string> names;
    // Goes line by line from just behind the opening brace. The text left on the brace's own line
    // counts as the first line: it is empty when the cases start below it, and it holds all of
    // them in a one-line enumeration.
    for (std::size_t from = open + 1; from < close;) {
        // The smaller of line end and closing brace, so nothing behind the brace is read. It also
        // covers a text without a further line break, where find gives npos, the largest value,
        // and the brace wins.
        const std::size_t lineEnd = std::min(text.find('\n', from), close);
        std::string code = text.substr(from, lineEnd - from);
        // Without a comment find gives npos, and substr then keeps the whole line. Cutting has to
        // come before splitting: from "tooLong, // a, b" the pieces "// a" and "b" would otherwise
        // be taken for cases and reported as having no row.
        code = code.substr(0, code.find("//"));
        // The bound includes the size itself, so a line ending in a comma gives one more, empty
        // piece, which is dropped below. Starting a substring exactly at the end is allowed and
        // gives an empty string. An empty line runs through once with an empty piece.
        for (std::size_t start = 0; start <= code.size();) {
            // The last name of an enumeration often has no comma after it. The search then gives
            // npos, and the minimum turns that into the end of the line.
            const std::size_t stop = std::min(code.find(',', start), code.size());
            std::string item = code.substr(start, stop - start);
            // For a piece of blanks only, find_first_not_of gives npos and the erase removes
            // everything.
            item.erase(0, item.find_first_not_of(" \t"));
            // On an empty piece find_last_not_of gives npos, and adding 1 wraps it to 0, so the
            // erase starts at 0 and has nothing to remove. For "tooLong  " the last letter is at 6
            // and the erase starts at 7.
            item.erase(item.find_last_not_of(" \t") + 1);
            // Drops what is left of blank lines, of comment lines and of the place behind a
            // trailing comma. For "  tooLong, unknownKind," the three pieces are "tooLong",
            // "unknownKind" and an empty one, so two names are kept.
            if (!item.empty()) {
                names.push_back(item);
            }
            // Steps over the comma. When the piece ended with the line, this goes one past its
            // size and ends the loop.
            start = stop + 1;
        }
        // Steps over the line break. When the closing brace ended the line, this lands behind the
        // brace and ends the outer loop.
        from = lineEnd + 1;
    }
    return names;
}

// The families of the core's headers and their cases, read from the sources: a class deriving from Error
// or FileContentError with an "enum class Case".
std::map<std::string, std::vector<std::string>> familiesInSources() {
    // Sorted by family, so the faults come out in the same order in each run, although a directory
    // iterator promises no order for the files.
    std::map<std::string, std::vector<std::string>> families;
    // Includes every folder below. If the folder does not exist, the iterator throws and the test
    // fails, so a wrong source root cannot pass as a core without families.
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(kSourceRoot / "TessaroCore")) {
        // Only headers are searched. A family declared inside an implementation file is not found,
        // and its cases are not required in the table.
        if (entry.path().extension() != ".h") {
            continue;
        }
        // The limit passed is 4194304 bytes, 4 MiB, per header.
        const Bytes bytes = readWholeFile(entry.path(), std::size_t{1} << 22);
        const std::string text(bytes.begin(), bytes.end());
        // Looks at each place where "class " occurs and goes on one character later, so classes
        // nested in another are examined as well. The words "enum class Case" are hit too, but the
        // line they stand on names no base class, and they drop out at the first condition.
        for (std::size_t at = text.find("class "); at != std::string::npos;
             at = text.find("class ", at + 1)) {
            // Only the rest of the line is looked at, so the base class must stand on the same
            // line as the class name for the family to be found. Forward declarations name no base
            // and drop out as well.
            const std::string head = text.substr(at, text.find('\n', at) - at);
            // Two searches are needed, because "public FileContentError" does not contain "public
            // Error". The match is on the beginning of the base's name, not on the whole word.
            if (head.find("public Error") == std::string::npos &&
                head.find("public FileContentError") == std::string::npos) {
                continue;
            }
            // "class " has 6 characters, so the name starts at at + 6. In "class CombiEditError :
            // public Error {" the blank ends it, and the length nameEnd - at - 6 is 14.
            const std::size_t nameEnd = text.find_first_of(" :{;\n", at + 6);
            // A closing brace at the very start of a line ends a class at the outermost level. For
            // a class nested in another, whose own brace is indented, this finds the end of the
            // enclosing one.
            const std::size_t end = text.find("\n};", at);
            // Searched from the class name on, so the result may also lie in a later class of the
            // same header. The comparison with the end below sorts that out.
            const std::size_t cases = text.find("enum class Case", at);
            // An enumeration behind the end belongs to another class, and taking it would list
            // foreign cases under this family. If no end was found, it is npos, and no position is
            // greater, so the enumeration is accepted.
            if (cases == std::string::npos || cases > end) {
                continue;
            }
            // Searching for the brace instead of assuming it directly behind "Case" leaves room
            // for an underlying type such as ": int".
            const std::size_t open = text.find('{', cases);
            // The first closing brace ends the list, as enumerators have no braces of their own.
            // The map is keyed by the bare class name, so of two families with the same name only
            // the one read last would be kept: family names need to be unique across the headers.
            families[text.substr(at + 6, nameEnd - at - 6)] = caseNames(text, open, text.find('}', open));
        }
    }
    return families;
}

// A text of its own: not the generic form, and beginning as a sentence does (a capital letter, a digit or
// a quotation mark); a few sentences end in a reason another part words.
bool isSentence(const std::string& text) {
    // The test for an empty text comes first, because front() must not be called on one. The
    // search for "(TessaroCore." covers the whole text, so a generic part in the middle fails as
    // well. The casts are needed because isupper and isdigit are undefined for negative values,
    // which a char of a UTF-8 text can have. The opening quotation mark takes several bytes in
    // UTF-8 and is therefore compared as a string. In the default C locale a capital means A to Z,
    // so a sentence starting with an umlaut would not be accepted.
    return !text.empty() && text.find("(TessaroCore.") == std::string::npos &&
           (std::isupper(static_cast<unsigned char>(text.front())) != 0 ||
            std::isdigit(static_cast<unsigned char>(text.front())) != 0 || text.starts_with("„"));
}

// Every case of every family gives a sentence of its own, never the generic "(TessaroCore.<Family>-Fehler
// n.)", names the file where one is involved, and reads in every language of the program.
TEST(ErrorFamilies, EveryCaseHasASentenceNamingItsFileInEveryLanguage) {
    // Made once and kept for the whole test, as the loop below refers to its rows. All errors are
    // constructed here, before the first check.
    const std::vector<CaseRow> rows = everyCase();
    // A set, because a case with several variants has several rows and needs to be known only once
    // for the comparison with the headers.
    std::set<std::string> listed;
    // Faults are collected instead of failing at the first one, so a single run shows every
    // missing row and every missing translation. Each entry begins with family and case.
    std::vector<std::string> faults;
    AppLocalization::Translator translator(coreResourceFolder().value());
    // Adds at most one fault per language for a text, with all its untranslated parts together.
    // The label passed in tells the plain text of a case from the one with a file, as the two can
    // lack different entries.
    const auto checkTranslated = [&](const std::string& where, const std::string& text) {
        for (const AppLanguage language : allAppLanguages) {
            // German is left out because it is the language the descriptions are written in: there
            // is nothing to look up. The languages come from allAppLanguages, so one added there
            // is checked without a change here.
            if (language == AppLanguage::system || language == AppLanguage::de) {
                continue;
            }
            // Coverage works on the finished text and reports the parts for which it finds no
            // entry, so a sentence put together from several parts can be covered in one part and
            // not in another.
            const AppLocalization::Coverage coverage = translator.coverage(text, language);
            if (!coverage.untranslated.empty()) {
                // The separator closes one quotation and opens the next, and the format adds the
                // outer pair. Two missing parts A and B therefore read „A“, „B“.
                faults.push_back(fmt::format("{}: no entry in {}.json for „{}“", where, toString(language),
                                             fmt::join(coverage.untranslated, "“, „")));
            }
        }
    };
    for (const CaseRow& row : rows) {
        // The same form, family::case, is built from the headers further down. Both places have to
        // agree, or every case would be reported as missing.
        const std::string where = row.family + "::" + row.caseName;
        // Entered even if the row turns out to make another case, so that mistake is reported
        // once, as what it is, and not a second time as a missing row.
        listed.insert(where);
        // The remaining checks still run for such a row, as its text has to be a translated
        // sentence whichever case it belongs to.
        if (!row.madeItsCase) {
            faults.push_back(where + ": the row makes another case");
        }
        // The text is quoted in the message, so an empty description shows as an empty pair of
        // quotation marks.
        if (!isSentence(row.description)) {
            faults.push_back(fmt::format("{}: no sentence of its own: „{}“", where, row.description));
        }
        // Runs even for a text that is no proper sentence, so both kinds of fault are shown for
        // it.
        checkTranslated(where, row.description);
        // Present for the families deriving from FileContentError, whether or not the particular
        // case concerns the content of a file.
        if (row.inFile) {
            // Attaching a file may change how the sentence begins, so its form is checked again.
            // The name is enough: the folder in front of it need not appear. The sentence check
            // comes first, but either failure gives the same message, which quotes the text.
            if (!isSentence(*row.inFile) || row.inFile->find("Bank 7.PCG") == std::string::npos) {
                faults.push_back(
                    fmt::format("{}: with a file, no sentence naming it: „{}“", where, *row.inFile));
            }
            // Checked on its own, since the wording with a file can need entries that the wording
            // without one does not.
            checkTranslated(where + " (with a file)", *row.inFile);
        }
    }
    // The comparison goes from the headers to the table. A case found there without a row is a
    // fault, whereas a row for something the scan does not find is accepted, as its text has been
    // checked above anyway.
    for (const auto& [family, cases] : familiesInSources()) {
        for (const std::string& name : cases) {
            // A renamed enumerator also shows up here: the code of the row is changed along with
            // it so that it compiles, but the name given as a string still has the old spelling.
            if (!listed.contains(family + "::" + name)) {
                faults.push_back(family + "::" + name + ": not in this test's table; add a row for it");
            }
        }
    }
    // A lower bound and no exact count, so adding rows needs no change here. It makes the test
    // fail if the table loses a large part of its rows.
    EXPECT_GT(rows.size(), 200U);
    // Prints the number of faults first and then one per line.
    EXPECT_TRUE(faults.empty()) << faults.size() << " faults:\n"
                                << fmt::format("{}", fmt::join(faults, "\n"));
}

} // namespace
} // namespace tessaro
