/*
 * Builds the German sentence for a wave sequence or drum kit that cannot be used, from its address
 * alone or with a file name in front. The constructor stores the sentence without a file, and
 * describeInFile supplies both forms.
 */
#include "PCG/PlayedSecondaryError.h"

#include "PCG/PCGBankLabels.h"

#include <fmt/format.h>

namespace tessaro {

PlayedSecondaryError::PlayedSecondaryError(const PCGSecondaryAddress& address)
    : FileContentError(""), address_(address) {
    // The text is set here and not passed to the base constructor, because describeInFile reads
    // address_, which is initialised only after the base.
    setDescription(describeInFile({}));
}

PlayedSecondaryError PlayedSecondaryError::unreadable(const PCGSecondaryAddress& address) {
    return PlayedSecondaryError(address);
}

std::string PlayedSecondaryError::describeInFile(const std::string& fileName) const {
    // An address without a label leaves the place empty; the sentence is still built.
    const std::string place = PCGBankLabels::secondaryPlaceLabel(address_).value_or(std::string());
    const bool waveSequence = address_.kind == PCGSecondaryKind::waveSequence;
    if (fileName.empty()) {
        return waveSequence ? fmt::format("WaveSequence {} ist beschädigt oder verweist auf eine ungültige "
                                          "Samplebank.",
                                          place)
                            : fmt::format("Drumkit {} ist beschädigt oder verweist auf eine ungültige "
                                          "Samplebank.",
                                          place);
    }
    return waveSequence ? fmt::format("In „{}“ ist WaveSequence {} beschädigt oder verweist auf eine "
                                      "ungültige Samplebank.",
                                      fileName, place)
                        : fmt::format("In „{}“ ist Drumkit {} beschädigt oder verweist auf eine ungültige "
                                      "Samplebank.",
                                      fileName, place);
}

} // namespace tessaro
