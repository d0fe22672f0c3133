#pragma once

#include "Support/Error.h"

#include <cstdint>
#include <string>

namespace tessaro {

// Sound settings that do not fit a record, or a source or project that changed under an edit. Equal by
// case. A refused reading of a record's settings says which stored setting is out of range and its
// value, and whoever knows the sound may name it in front (nameSound); neither changes case or equality.
class SoundEditError : public Error {
public:
    enum class Case { invalidSettings, changedSource, changedProject };
    // A common setting a record can hold outside the range the settings allow.
    enum class StoredSetting { tempo, masterReturn1, masterReturn2, masterVolume };

    static SoundEditError invalidSettings() { return SoundEditError(Case::invalidSettings); }
    static SoundEditError changedSource() { return SoundEditError(Case::changedSource); }
    static SoundEditError changedProject() { return SoundEditError(Case::changedProject); }
    // invalidSettings for a record whose `setting` holds `value`: the sentence names both and the range.
    static SoundEditError storedSettingOutOfRange(StoredSetting setting, std::int64_t value);

    // Puts the sound the record belongs to in front of the sentence, once: "Combi U-A 000 in „Live.PCG“:
    // …" for `kind` "Combi", `place` "U-A 000" and `file` "Live.PCG".
    void nameSound(const std::string& kind, const std::string& place, const std::string& file);

    Case errorCase() const noexcept { return case_; }
    bool operator==(const SoundEditError& other) const noexcept { return case_ == other.case_; }

private:
    explicit SoundEditError(Case errorCase);
    SoundEditError(Case errorCase, std::string description);

    Case case_;
    bool named_ = false;
};

} // namespace tessaro
