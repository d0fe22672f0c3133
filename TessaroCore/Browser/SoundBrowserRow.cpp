/*
 * Derives a row's identity and label from its fields at each call, so a row's id changes as soon
 * as its physical address is set or cleared.
 */
#include "Browser/SoundBrowserRow.h"

#include <fmt/format.h>

namespace tessaro {

std::string SoundBrowserRow::id() const {
    if (physicalAddress) {
        return fmt::format("target/{}/{}/{}", toString(physicalAddress->kind), physicalAddress->bankID,
                           physicalAddress->index);
    }
    const std::string prefix = sourceID ? sourceID->toString() : url.path().string();
    return prefix + "/" + structuredText(entry.address);
}

std::string SoundBrowserRow::name() const {
    return entry.name.empty() ? std::string("Ohne Namen") : entry.name.str();
}

} // namespace tessaro
