/*
 * Holds the German sentences for refused sound edits. Each error gets either the general sentence
 * of its case or, for a stored setting out of range, one that quotes the value. nameSound later
 * rewrites that text in place and leaves the case alone, so comparisons are unaffected.
 */
#include "PCG/SoundEditError.h"

#include <fmt/format.h>

namespace tessaro {

namespace {

std::string sentence(SoundEditError::Case errorCase) {
    switch (errorCase) {
    case SoundEditError::Case::invalidSettings:
        return "Diese Klangparameter liegen außerhalb des unterstützten Formats oder Wertebereichs.";
    case SoundEditError::Case::changedSource:
        return "Die Klangquelle stimmt nicht mehr mit dem gespeicherten Ausgangsstand überein.";
    case SoundEditError::Case::changedProject:
        return "Die Klangeinstellungen wurden inzwischen geändert. Bitte neu laden.";
    }
    // Reached only by a value that is none of the enumerators.
    return genericErrorDescription("SoundEditError", static_cast<int>(errorCase));
}

// Does not test `value` itself: the caller has already found it out of range.
std::string outOfRange(SoundEditError::StoredSetting setting, std::int64_t value) {
    switch (setting) {
    case SoundEditError::StoredSetting::tempo: {
        // The instrument shows beats per minute with two decimals; the record holds them times 100.
        const std::string bpm = fmt::format("{:.2f}", static_cast<double>(value) / 100.0);
        return fmt::format("Das gespeicherte Tempo {} BPM liegt außerhalb von 40.00–300.00 BPM.", bpm);
    }
    case SoundEditError::StoredSetting::masterReturn1:
    case SoundEditError::StoredSetting::masterReturn2: {
        const int number = setting == SoundEditError::StoredSetting::masterReturn1 ? 1 : 2;
        return fmt::format("MFX {} Return ist mit {} gespeichert; erlaubt sind 0–127.", number, value);
    }
    case SoundEditError::StoredSetting::masterVolume:
        return fmt::format("Die Master-Lautstärke ist mit {} gespeichert; erlaubt sind 0–127.", value);
    }
    // A setting without a sentence of its own falls back to the general one for invalidSettings.
    return sentence(SoundEditError::Case::invalidSettings);
}

} // namespace

SoundEditError::SoundEditError(Case errorCase) : Error(sentence(errorCase)), case_(errorCase) {}

SoundEditError::SoundEditError(Case errorCase, std::string description)
    : Error(std::move(description)), case_(errorCase) {}

SoundEditError SoundEditError::storedSettingOutOfRange(StoredSetting setting, std::int64_t value) {
    return SoundEditError(Case::invalidSettings, outOfRange(setting, value));
}

// The first call wins: if several callers up the stack name the sound, later names are ignored and
// the prefix does not pile up.
void SoundEditError::nameSound(const std::string& kind, const std::string& place, const std::string& file) {
    if (named_) {
        return;
    }
    named_ = true;
    // description() is read while the new text is formatted, so the old sentence ends up behind
    // the prefix.
    setDescription(fmt::format("{} {} in „{}“: {}", kind, place, file, description()));
}

} // namespace tessaro
