#pragma once

#include "Document/KronosProject.h"
#include "Document/LibraryRecords.h"
#include "TargetLibrary/LibraryReferences.h"

#include <vector>

namespace tessaro {

namespace LibraryEditor {

// Whether the uses by `owner` can be switched off: some source of the project has its source id.
bool clearableOwner(const LibraryObjectID& owner, const KronosProject& project);

// Switches the uses `references` off inside `project`, never writing a PCG: a set-list use removes the
// draft slot with its id (library entries stay), a combi timbre use stores a timbre edit with status 0
// (other settings of an edit already stored for that timbre kept), a drum-track use stores a sound edit
// with disabledDrumTrack (the stored edit's settings, else those read from the raw record). Expected bytes
// always come from the owner's raw record as its source holds it now, so clearing twice gives the same
// records; a replaced edit moves to the end of its list. DraftDependencyError missingSource for an owner
// use whose source the project lacks; the errors of reading the record (ProjectSoundEditor::record) and of
// SoundCommonSettings::read pass through. On an error `project` may be partly changed: callers drop it.
void clear(const std::vector<LibraryReference>& references, KronosProject& project);

} // namespace LibraryEditor

} // namespace tessaro
