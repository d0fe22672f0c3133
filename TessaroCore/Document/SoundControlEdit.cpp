/*
 * Checks a stored sound edit against the record it was made from and converts it to and from JSON.
 * Validation goes from the address and record length to the stored values and then to the
 * settings.
 */
#include "Document/SoundControlEdit.h"

#include "PCG/SoundParameterCatalog.h"
#include "Support/JSONCoding.h"

#include <nlohmann/json.hpp>

namespace tessaro {

namespace {

std::size_t recordBytes(PCGObjectKind kind) {
    return kind == PCGObjectKind::program ? SoundParameterCatalog::kProgramRecordBytes
                                          : SoundParameterCatalog::kCombiRecordBytes;
}

} // namespace

void SoundControlEdit::validate() const {
    // The length must fit the address's own kind: a combi address with a 4,960-byte record fails
    // here, although the settings code alone would accept that length.
    if (!address.isSupportedSource() || expectedRecord.size() != recordBytes(address.kind)) {
        throw SoundEditError::invalidSettings();
    }
    SoundCommonSettings::checkReadable(expectedRecord);
    // Comes last, so a bad stored value is reported before a setting that does not fit.
    settings.checkAppliesTo(expectedRecord);
}

void to_json(nlohmann::json& json, const SoundControlEdit& edit) {
    json = nlohmann::json{{"sourceID", edit.sourceID},
                          {"address", edit.address},
                          {"expectedRecord", JSONCoding::encodeBytes(edit.expectedRecord)},
                          {"settings", edit.settings}};
}

void from_json(const nlohmann::json& json, SoundControlEdit& edit) {
    using namespace JSONCoding;
    edit.sourceID = requiredValue<UUID>(json, "sourceID");
    edit.address = requiredValue<PCGObjectAddress>(json, "address");
    edit.expectedRecord = requiredBytes(json, "expectedRecord");
    edit.settings = requiredValue<SoundCommonSettings>(json, "settings");
}

} // namespace tessaro
