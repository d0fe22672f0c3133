#pragma once

#include "Document/KronosProject.h"

#include <cstdint>

namespace tessaro::test {

// An id made from a counter, so that documents built with it have the same bytes on every run.
UUID countedID(std::uint64_t number);

// The complete project (ProjectFixture::complete) with counted ids, a set-list name with the escapes a
// stored name may need (quote, backslash, slash, non-ASCII text) and a resource name with every other
// kind the document knows (tab, a control character, text beyond ISO Latin-1).
KronosProject goldenProject();

// The largest project the instrument's limits allow: the golden project's set lists filled up to 128 set
// lists, the 127 added ones with 128 slots of source 1 each, every slot with a name and record of its own.
// About 16 MB as a document; every id is counted.
KronosProject maximalProject();

} // namespace tessaro::test
