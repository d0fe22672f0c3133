#pragma once

#include "Document/KronosProject.h"

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace tessaro::app {

// What decides which working project a window opens.
struct DraftProjectRequest {
    std::vector<std::string> arguments;           // the process arguments, the program first
    std::optional<std::string> rememberedProject; // the user default "activeKronosProject"
    std::filesystem::path dataFolder;             // the user's data folder; "Tessaro" inside it is ours
};

struct LoadedDraftProject {
    KronosProject project;
    std::filesystem::path projectURL;
};

// The working project of a starting window: the file after the first "--project" when an argument follows
// it (never created or changed); else the remembered project when its file exists; else
// "<dataFolder>/Tessaro/project.json", created as an empty project ("Mein Set" in the interface language
// and 127 "Init Set List", its own empty target) when missing. A default project that is still untouched (no own empty target, no
// whole-set base, export settings, sources or library entries, no slot in any set list) is given its own
// empty target and padded with "Init Set List" set lists to 128, committed against the state it was
// loaded in. Throws the errors of reading, creating and committing (a file that appears while the
// default is created is loaded instead) and FileError when the data folder is unusable. Blocking file
// work: call it off the interface thread.
LoadedDraftProject loadDraftProject(const DraftProjectRequest& request);

// `german`, a name the program gives a new set list, in the interface language when the instrument can
// store that; else as given. Names are data: once stored, a name is never translated again.
std::string interfaceSetlistName(std::string_view german);

} // namespace tessaro::app
