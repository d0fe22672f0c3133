#pragma once

#include "Document/DraftSlotFindings.h"
#include "Document/KronosProject.h"
#include "Support/Files.h"

#include <functional>
#include <nlohmann/json_fwd.hpp>
#include <string>
#include <string_view>
#include <vector>

namespace tessaro {

// The stored form of a project, "project.json", in both directions. The bytes are those the JSON library
// writes for the project's tree (pretty-printed, keys sorted), and any document is read with the result
// and the errors of reading the library's tree of it (decodeTree); only the work differs. Set lists and
// their slots, nearly the whole of a large document, are written and read member by member; the other
// records keep their tree form, one record at a time. Reading builds nothing of members a project does
// not have, and refuses a list longer than the instrument allows (128 set lists of 128 slots, one library
// entry or relocation per user-bank slot …) before more of it is built. Thread-safe.
namespace ProjectDocument {

// The document text of a project. Does not validate. Text that is not UTF-8 fails as the JSON library
// fails on it.
std::string encode(const KronosProject& project);

// The same text in consecutive pieces (each set list one of them), for a writer that need not join them.
std::vector<std::string> encodePieces(const KronosProject& project);
// The same, with the verdict of the rule every draft slot must pass on its own (holds or broken), checked
// while each slot is written, for KronosProject::validate(known). An encoding failure leaves it unchecked.
std::vector<std::string> encodePieces(const KronosProject& project, KronosProject::SlotRule& slots);
// The same, with `beside` run as one more share of the set lists' work, before any of them, on whichever
// thread is free: work beside the encoding that would otherwise keep a thread from it. Whatever `beside`
// throws is thrown in place of any failure of the encoding, and stops it; an encoding that fails before it
// comes to the set lists does not run it.
std::vector<std::string> encodePieces(const KronosProject& project, KronosProject::SlotRule& slots,
                                      const std::function<void()>& beside);

// The slots of all of a project's draft set lists.
std::size_t slotCount(const KronosProject& project);

// The threads worth reading, writing or checking a document of this many slots on: one for a small one.
std::size_t workersFor(std::size_t slots);

// The project a document holds: members read in the order of the older schemas' tests, the first failing
// test refusing the document, and the schema set to the current one. Malformed text, a missing member, a
// member of the wrong type and a list longer than allowed fail with JSONDocumentError, naming the member.
KronosProject decode(std::string_view text);
// The same, with the verdict of the rule every draft slot must pass on its own where the direct reader
// read every slot (holds or broken), for KronosProject::validate(known); unchecked otherwise.
KronosProject decode(std::string_view text, KronosProject::SlotRule& slots);
// The same, with what the direct reader found of each set list's slots besides (none gathered otherwise),
// for ProjectValidation::validate(project, found).
KronosProject decode(std::string_view text, DraftSlotFindings& found);

// The same for the document that `read` reads into `bytes`, which the caller holds: `read` fills it as
// readWholeFile does, calling the PieceRead it is given after each piece with all the bytes read so far,
// which stay where they are. While the rest is read, the set lists of a large document already read are
// parsed on other threads; the result is that of decode(bytes, found) once the whole document is read.
// Whatever `read` throws passes on, once no other thread looks at `bytes`, before anything is decoded.
KronosProject decodeWhileReading(const std::function<void(const PieceRead&)>& read, Bytes& bytes,
                                 DraftSlotFindings& found);
// Whether a document of this many bytes is worth reading with decodeWhileReading: one whose set lists
// are parsed on several threads.
bool worthReadingAhead(std::size_t bytes);

// The same for a document already parsed as a tree (where no list is refused for its length).
KronosProject decodeTree(const nlohmann::json& document);

} // namespace ProjectDocument

} // namespace tessaro
