#pragma once

#include <string>
#include <string_view>

namespace tessaro::DraftSetlistName {

// The longest name the instrument's set-list name field holds, in ISO Latin-1 bytes.
inline constexpr std::size_t maximumBytes = 24;

// The name of a set list that holds nothing yet: the padding of a new workspace, a cleared set list.
inline constexpr const char* initName = "Init Set List";

// The name trimmed of white space and line breaks at both ends, checked when it is entered, and again for
// every stored set list whenever a project is validated, so that the export can always store it:
// ProjectError invalidDraftSetlistName when nothing is left, draftSetlistNameNotStorable when a character
// has no ISO Latin-1 code or is a control character (a zero byte, a line break, a tab, any of C0, DEL and
// C1), draftSetlistNameTooLong beyond 24 bytes.
std::string checked(std::string_view name);

// The name of a copy: "Kopie von " followed by the original, cut to the 24 bytes the field holds, then
// checked as above.
std::string copyName(std::string_view original);

} // namespace tessaro::DraftSetlistName
