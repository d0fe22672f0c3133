/*
 * Translates sections to their stored text and back through one table, so the two directions
 * cannot drift apart. A new section needs a row here, a larger table size and an entry in the
 * header's array.
 */
#include "Tessaro/Session/WorkspaceSection.h"

#include "Support/EnumNames.h"

namespace tessaro::app {

namespace {

constexpr EnumNames<WorkspaceSection, 7> kNames({{
    {WorkspaceSection::setlists, "Setlists"},
    {WorkspaceSection::programs, "Programs"},
    {WorkspaceSection::combis, "Combis"},
    {WorkspaceSection::drumkits, "Drumkits"},
    {WorkspaceSection::waveSequences, "WaveSeq"},
    {WorkspaceSection::samples, "Samples"},
    {WorkspaceSection::settings, "Einstellungen"},
}});

} // namespace

std::string_view toString(WorkspaceSection section) noexcept {
    return kNames.name(section);
}

std::optional<WorkspaceSection> workspaceSectionFromString(std::string_view text) noexcept {
    return kNames.value(text);
}

} // namespace tessaro::app
