#pragma once

#include <array>
#include <optional>
#include <string_view>

namespace tessaro::app {

// The sections of the window, in sidebar order.
enum class WorkspaceSection { setlists, programs, combis, drumkits, waveSequences, samples, settings };

inline constexpr std::array<WorkspaceSection, 7> allWorkspaceSections = {
    WorkspaceSection::setlists, WorkspaceSection::programs,      WorkspaceSection::combis,
    WorkspaceSection::drumkits, WorkspaceSection::waveSequences, WorkspaceSection::samples,
    WorkspaceSection::settings,
};

// The stored form, which is also the German title: "Setlists", "Programs", "Combis", "Drumkits",
// "WaveSeq", "Samples", "Einstellungen".
std::string_view toString(WorkspaceSection section) noexcept;
// The section of exactly one of those texts; anything else gives none.
std::optional<WorkspaceSection> workspaceSectionFromString(std::string_view text) noexcept;

} // namespace tessaro::app
