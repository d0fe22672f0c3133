#pragma once

#include "Document/SoundCommonSettings.h"
#include "PCG/PCGObjectAddress.h"
#include "PCG/SoundEditError.h"
#include "Support/Bytes.h"
#include "Support/UUID.h"

#include <nlohmann/json_fwd.hpp>

namespace tessaro {

// One stored sound edit: the program or combi of a source it changes, the source record it was made
// against (4,960 bytes for a program, 7,810 for a combi) and the settings to write into that record. An
// edit belongs to the sound (sourceID, address); a project holds at most one per sound.
struct SoundControlEdit {
    UUID sourceID;
    PCGObjectAddress address;
    Bytes expectedRecord;
    SoundCommonSettings settings;

    // Fails with SoundEditError invalidSettings unless the address is a supported source address and
    // expectedRecord has the record size of its kind; then the record must read as common settings, the
    // settings must validate and must write into expectedRecord, whose errors (also DraftSlotEditError for
    // the name) pass through unchanged.
    void validate() const;

    bool operator==(const SoundControlEdit&) const = default;
};

// JSON form: "sourceID", "address", "expectedRecord" (Base64) and "settings", all written and required;
// decoding does not validate.
void to_json(nlohmann::json& json, const SoundControlEdit& edit);
void from_json(const nlohmann::json& json, SoundControlEdit& edit);

} // namespace tessaro
