#pragma once

#include "CompactExport/CompactSetManifest.h"
#include "Export/ProjectExportPlan.h"
#include "PCG/PCGObjectAddress.h"
#include "Services/AppLanguage.h"
#include "Support/Bytes.h"

#include <string>
#include <string_view>

namespace tessaro {

// "Pruefplan.md" of a compact set: the Markdown checklist for whoever loads the set on the instrument.
// Stateless; any thread.
namespace CompactTestPlan {

inline constexpr std::string_view kDocumentName = "Pruefplan.md";

// The checklist of the set whose manifest is `manifest` and whose rewritten PCG is `pcg`, made from
// `plan`: the slots the set fills, where each placed sound came from, the local multisample and drum
// sample numbers per new bank, the user GEs and outside data the set needs and what to note at the
// instrument. Each line is translated on its own into `language`; UTF-8, lines joined by LF, ending in one
// LF. Cells of names and details are escaped for Markdown tables.
//
// The PCG reader errors pass through; CompactExportError invalidOutput for a manifest slot outside the
// PCG's set lists or one that plays no program or combi, for a combi address outside the combi banks and
// for two catalog entries of one address; CompactPCGReferences::locate's errors for an object of the GE
// step.
Bytes make(const ProjectExportPlan& plan, const CompactSetManifest& manifest, ByteView pcg,
           AppLanguage language);

// The label of a program or combi: "PRG I-A 005", "PRG U-AA 127", "PRG GM-6 000", "COMBI U-G 010".
// CompactExportError invalidOutput for a combi bank outside 0–20.
std::string address(const PCGObjectAddress& address);

} // namespace CompactTestPlan

} // namespace tessaro
