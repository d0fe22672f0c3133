#pragma once

#include "Document/KronosProject.h"
#include "PCG/PCGCatalogReader.h"
#include "PCG/PCGCombiReader.h"
#include "PCG/PCGEffectCatalog.h"
#include "PCG/PCGInspectionSnapshot.h"
#include "PCG/PCGObjectAddress.h"
#include "Support/Bytes.h"
#include "Support/UUID.h"

#include <QString>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace tessaro::app {

// One timbre of a combi as the detail page and the combi editor see it.
struct DetailTimbre {
    int id = 0;               // the timbre number, 0–15
    PCGObjectAddress address; // the program it plays, as stored
    QString name;             // that program's name in the same file, or "Nicht aufgelöst"
    int status = 0;           // the stored status code
    std::optional<PCGTimbreSettings> settings;
    Bytes originalRecord; // the timbre's 188 bytes as stored
};

// One program or combi of a PCG file, read once from the file's validated snapshot. Identified by its
// file and address (see id()), so the same sound opened from different places has one identity.
struct SoundDetail {
    std::optional<UUID> draftSlotID; // the target slot it was opened from
    std::optional<UUID> sourceID;    // the project source this file is
    std::filesystem::path url;
    PCGCatalogEntry entry;
    std::vector<DetailTimbre> timbres;       // combis only, in file order
    std::vector<QString> lines;              // programs only
    std::vector<PCGCatalogEntry> programs;   // combis only: every program of the file
    std::set<PCGObjectAddress> drumPrograms; // the file's drum-kit programs
    std::optional<Bytes> originalRecord;     // absent when the record cannot be read
    std::optional<std::string> recordIssue;  // why originalRecord is absent: the reading's description
    std::vector<SoundEffectTemplate> effectTemplates;

    std::string id() const;

    // The detail of the sound at `address` of the file `url` whose snapshot is `snapshot`. Fails as a
    // whole (PCGSetListError unsupportedLayout for an address the catalog lacks, the snapshot's errors
    // for a timbre block, a drum-kit candidate or the effect slots); only the sound's own record may be
    // missing. Checks cancellation once the timbres or lines are made.
    static SoundDetail build(const PCGInspectionSnapshot& snapshot, const PCGObjectAddress& address,
                             const std::filesystem::path& url, std::optional<UUID> sourceID,
                             std::optional<UUID> draftSlotID);
};

// Whether the shown sound is a version the working project owns, whose common settings the project may
// change: a sound of one of the project's sources, not a removed program of the whole-set base, with a
// record that reads as common settings; of an own combi variant only its programs and its own combi. False
// without a project.
bool ownsSoundControls(const SoundDetail& detail, const KronosProject* project);

// Why the common settings of `detail` cannot be read, as the German description of the failure to read
// its record or to read settings from it; none when they read.
std::optional<std::string> soundSettingsProblem(const SoundDetail& detail);

} // namespace tessaro::app
