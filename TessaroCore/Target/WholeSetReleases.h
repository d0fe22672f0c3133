#pragma once

#include "Document/KronosProject.h"
#include "Document/WholeSetMergeSettings.h"
#include "PCG/PCGInspectionSnapshot.h"
#include "PCG/PCGObjectAddress.h"
#include "PCG/PCGSecondaryAddress.h"

#include <filesystem>
#include <vector>

namespace tessaro {

// Checking and storing the released places of a whole-set base. They join the namespace whose reading,
// released(), stays beside the document for the features below this one.
namespace WholeSetMergeSettings {

// Returns when every released place may be overwritten by the merge; reads the base PCG, writes nothing.
// `released` are programs and combis, `secondary` wave sequences and drum kits. In this order:
//   - TargetPlanError invalidAvailableAddress for a program or combi listed twice or outside the user
//     banks (programs 17–30, combis 7–13, index 0–127), for a project without a whole-set base among its
//     sources or whose base has no PCG location, and for a released program or combi the base file does
//     not hold;
//   - the errors of reading and validating the base (FileError, PCGReadError, PCGSetListError), of its Init
//     slots, of a redirect cycle of the library (TargetPlanError), of the base's sound and combi edits
//     (SoundEditError, CombiEditError) and of decoding a program's references (SampleReadError);
//   - WholeSetMergeError protectedAddress naming "Bearbeiteter Klang " and the structured text of the
//     first released place, in address order, that holds a base sound the project edits; else naming
//     "program 17/5" or "combi 7/12" for the first released place in address order that the remaining base
//     uses (a set-list slot of the base, a combi timbre playing it with status 1 or 2, a drum track naming
//     it, on or off) and that is no Init place of the base or library entry's target; else naming
//     "waveSequence 200" or "drumKit 56" (the flat number) for the first released wave sequence or drum kit,
//     in list order, that a remaining HD-1 program uses and that is not free;
//   - TargetPlanError invalidAvailableAddress for a released wave sequence or drum kit that is invalid or
//     lies in the preset bank, and the SampleReadError of one whose record the base file lacks.
// The zones of remaining HD-1 programs are read only when a released wave sequence or drum kit is not
// free (an Init place of the base or one the secondary library freed); a program whose Tone Adjust can
// switch its samples then fails the call with protectedAddress "Dynamisch erreichbare
// WaveSequence-/Drumkit-Plätze". Programs and combis are judged at their physical places.
void validate(const std::vector<PCGObjectAddress>& released,
              const std::vector<PCGSecondaryAddress>& secondary, const KronosProject& project);

// The same judged against the base as `base` already holds it, read whole with or without slot summaries;
// the caller vouches that these are the bytes of the base's PCG, so nothing is read.
void validate(const std::vector<PCGObjectAddress>& released,
              const std::vector<PCGSecondaryAddress>& secondary, const KronosProject& project,
              const PCGInspectionSnapshot& base);

// Stores the released places in the project document `projectURL` after validating them against the
// stored project: the export settings are replaced as a whole by settings for the whole-set base (the
// programs and combis in address order, the wave sequences and drum kits in the given order, set list 0,
// no drum patterns or GEs, the base's set-list settings kept) and committed against the document's bytes
// as first read. WholeSetExportError missingBase when the project has no whole-set base among its sources
// or the base is not archived; the errors of validate; WholeSetMergeError stalePlan when the document
// changed between the two reads of the save; tessaro::Cancelled; the errors of loading and of the
// commit. On every failure the document stays as it was. The caller reloads the project.
void save(const std::vector<PCGObjectAddress>& released, const std::vector<PCGSecondaryAddress>& secondary,
          const std::filesystem::path& projectURL);

// The same, refused with WholeSetMergeError stalePlan before anything is validated when the stored project
// differs from `expected`, the state the user saw.
void save(const std::vector<PCGObjectAddress>& released, const std::vector<PCGSecondaryAddress>& secondary,
          const std::filesystem::path& projectURL, const KronosProject& expected);

// For tests only: a function that save calls with the document's path after the validation and before it
// reads the document again, so that a test can change the document in between. Null (the default) calls
// nothing. Returns the previous observer.
using ValidatedObserver = void (*)(const std::filesystem::path& projectURL);
ValidatedObserver replaceValidatedObserver(ValidatedObserver observer) noexcept;

} // namespace WholeSetMergeSettings

} // namespace tessaro
