// One commit of the maximal project (128 set lists of 128 slots, a "project.json" of about 16 MB):
// renaming a set list reads, loads and validates the document, renames, validates and encodes the
// changed project, compares the stored bytes under the lock and replaces the file. Compared with the
// least any commit of that document costs: reading its bytes once and writing them back with the same
// flushes (a temporary file flushed, renamed into place, its folder flushed). Loading is compared with one
// fast parse of the same bytes, read from the file the same way. The nesting check every load makes before
// a parser builds anything is measured alone too, over the whole document on one thread (a load checks
// each set list on the thread that parses it). The least a load of it costs on the threads it runs on is
// measured as a floor (readParseAndBuild).

#include "Benchmarks/RatioReporter.h"
#include "Document/ProjectDocument.h"
#include "Project/ProjectStore.h"
#include "Support/AtomicFile.h"
#include "Support/Base64.h"
#include "Support/Files.h"
#include "Support/JSONCoding.h"
#include "Support/ParallelWork.h"
#include "Tests/Support/MaximalProjectFixture.h"
#include "Tests/Support/ProjectFixture.h"
#include "Tests/Support/TemporaryDirectory.h"

#include <atomic>
#include <benchmark/benchmark.h>
#include <filesystem>
#include <optional>
#include <simdjson.h>
#include <stdexcept>
#include <utility>
#include <vector>

namespace tessaro {
namespace {

namespace fs = std::filesystem;

// Where each set list's text lies in a stored document, and the text before the first and after the last,
// as the writer put them together: known beforehand, so that the floor below spends nothing on finding
// them.
struct SetlistLayout {
    std::vector<std::pair<std::size_t, std::size_t>> setlistTexts;
    std::size_t headBytes = 0;
    std::size_t tailStart = 0;
};

// The layout of `project` as the writer stores it in `bytes` bytes; nothing when its last set list has too
// little after it for the parser's padding, as it is parsed where it lies too.
std::optional<SetlistLayout> layoutOf(const KronosProject& project, std::size_t bytes) {
    const std::vector<std::string> pieces = ProjectDocument::encodePieces(project);
    SetlistLayout layout;
    std::size_t at = 0;
    for (std::size_t index = 0; index < pieces.size(); ++index) {
        if (index % 2 == 1) {
            layout.setlistTexts.emplace_back(at, pieces[index].size());
        }
        at += pieces[index].size();
    }
    layout.headBytes = pieces.front().size();
    layout.tailStart = at - pieces.back().size();
    if (at != bytes || pieces.back().size() < simdjson::SIMDJSON_PADDING) {
        return std::nullopt;
    }
    return layout;
}

struct StoredProject {
    test::TemporaryDirectory folder;
    fs::path document;
    UUID setlist;
    std::size_t bytes = 0;
    // The floor reads a copy of its own, which commitRename leaves as written, so that the set lists stay
    // where its layout says.
    test::TemporaryDirectory floorFolder;
    fs::path floorDocument;
    std::optional<SetlistLayout> floorLayout;

    StoredProject() {
        const KronosProject project = test::maximalProject();
        setlist = project.draftSetlists[1].id;
        document = test::ProjectFixture::writeDocument(project, folder.path());
        bytes = fs::file_size(document);
        floorDocument = test::ProjectFixture::writeDocument(project, floorFolder.path());
        floorLayout = layoutOf(project, fs::file_size(floorDocument));
    }
};

const StoredProject& stored() {
    static const StoredProject instance;
    return instance;
}

void commitRename(benchmark::State& state) {
    const StoredProject& project = stored();
    bool second = false;
    for (auto _ : state) {
        ProjectStore::renameDraftSetlist(project.setlist, second ? "Set B" : "Set A", project.document);
        second = !second;
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * project.bytes));
}

void readWriteAndFlush(benchmark::State& state) {
    const StoredProject& project = stored();
    const fs::path copy = project.folder / "copy.json";
    for (auto _ : state) {
        const Bytes contents = readWholeFile(project.document, ProjectStore::maximumDocumentBytes);
        writeFileReplacing(copy, contents);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * project.bytes));
}

// A commit's work on the document alone, without the file and its flushes: loading the stored bytes,
// renaming, encoding the changed project and validating it beside the encoding, here one after the other.
// commitRename costs about readWriteAndFlush and this together: the rest of its time waits for the disk,
// as its baseline's does, so its CPU time over the baseline's says little and its wall time tells.
void documentWork(benchmark::State& state) {
    const StoredProject& project = stored();
    const Bytes contents = readWholeFile(project.document, ProjectStore::maximumDocumentBytes);
    for (auto _ : state) {
        KronosProject loaded = ProjectStore::load(contents, project.document);
        loaded.draftSetlists[1].name = "Set C";
        KronosProject::SlotRule slots = KronosProject::SlotRule::unchecked;
        const std::vector<std::string> pieces = ProjectDocument::encodePieces(loaded, slots);
        loaded.validate(slots);
        benchmark::DoNotOptimize(pieces.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * project.bytes));
}

void load(benchmark::State& state) {
    const StoredProject& project = stored();
    for (auto _ : state) {
        const KronosProject loaded = ProjectStore::load(project.document);
        benchmark::DoNotOptimize(loaded.draftSetlists.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * project.bytes));
}

void readAndFastParse(benchmark::State& state) {
    const StoredProject& project = stored();
    simdjson::dom::parser parser;
    for (auto _ : state) {
        const Bytes contents = readWholeFile(project.document, ProjectStore::maximumDocumentBytes);
        simdjson::dom::element root;
        if (parser.parse(contents.data(), contents.size()).get(root) != simdjson::SUCCESS) {
            state.SkipWithError("the document does not parse");
            break;
        }
        benchmark::DoNotOptimize(root);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * project.bytes));
}

// The one text around the set lists, each in place of the set lists, padded for the parser.
std::string frameText(const Bytes& contents, const SetlistLayout& project) {
    std::string frame(reinterpret_cast<const char*>(contents.data()), project.headBytes);
    frame.append(reinterpret_cast<const char*>(contents.data()) + project.tailStart,
                 contents.size() - project.tailStart);
    const std::size_t size = frame.size();
    frame.resize(size + simdjson::SIMDJSON_PADDING);
    frame.resize(size);
    return frame;
}

std::optional<simdjson::dom::element> member(simdjson::dom::object object, std::string_view key) {
    simdjson::dom::element value;
    if (object.at_key(key).get(value) != simdjson::SUCCESS) {
        return std::nullopt;
    }
    return value;
}

std::optional<std::string_view> floorString(std::optional<simdjson::dom::element> value) {
    std::string_view view;
    if (!value || value->get_string().get(view) != simdjson::SUCCESS) {
        return std::nullopt;
    }
    return view;
}

bool readFloorText(std::optional<simdjson::dom::element> value, std::string& text) {
    const std::optional<std::string_view> view = floorString(value);
    if (view) {
        text.assign(*view);
    }
    return view.has_value();
}

bool readFloorID(std::optional<simdjson::dom::element> value, UUID& id) {
    const std::optional<std::string_view> view = floorString(value);
    const std::optional<UUID> parsed = view ? UUID::fromString(*view) : std::nullopt;
    id = parsed.value_or(UUID());
    return parsed.has_value();
}

bool readFloorInteger(std::optional<simdjson::dom::element> value, std::int64_t& number) {
    return value && value->get_int64().get(number) == simdjson::SUCCESS;
}

// A slot built with every field it holds in this document, each member looked up once in a pass over the
// slot's members.
bool readFloorSlot(simdjson::dom::element element, DraftSlot& slot) {
    simdjson::dom::object object;
    if (element.get_object().get(object) != simdjson::SUCCESS) {
        return false;
    }
    std::optional<simdjson::dom::element> id, sourceID, sourceSetlist, sourceSlot, name, rawSlot, position;
    for (const simdjson::dom::key_value_pair field : object) {
        const std::string_view key = field.key;
        if (key == "id") {
            id = field.value;
        } else if (key == "sourceID") {
            sourceID = field.value;
        } else if (key == "sourceSetlist") {
            sourceSetlist = field.value;
        } else if (key == "sourceSlot") {
            sourceSlot = field.value;
        } else if (key == "name") {
            name = field.value;
        } else if (key == "rawSlot") {
            rawSlot = field.value;
        } else if (key == "targetPosition") {
            position = field.value;
        }
    }
    const std::optional<std::string_view> raw = floorString(rawSlot);
    if (!raw) {
        return false;
    }
    std::optional<Bytes> record = Base64::decode(*raw);
    if (!record) {
        return false;
    }
    slot.rawSlot = std::move(*record);
    if (position) {
        std::int64_t number = 0;
        if (!readFloorInteger(position, number)) {
            return false;
        }
        slot.targetPosition = number;
    }
    return readFloorID(id, slot.id) && readFloorID(sourceID, slot.sourceID) &&
           readFloorInteger(sourceSetlist, slot.sourceSetlist) &&
           readFloorInteger(sourceSlot, slot.sourceSlot) && readFloorText(name, slot.name);
}

bool readFloorSetlist(simdjson::dom::element element, DraftSetlist& setlist) {
    simdjson::dom::object object;
    simdjson::dom::array slots;
    if (element.get_object().get(object) != simdjson::SUCCESS ||
        !readFloorID(member(object, "id"), setlist.id) ||
        !readFloorText(member(object, "name"), setlist.name) ||
        object["slots"].get_array().get(slots) != simdjson::SUCCESS) {
        return false;
    }
    setlist.slots.resize(slots.size());
    std::size_t index = 0;
    for (const simdjson::dom::element slot : slots) {
        if (!readFloorSlot(slot, setlist.slots[index++])) {
            return false;
        }
    }
    return true;
}

// The floor of load: the document read as load reads it, its set lists parsed by the fast parser where
// they lie, spread over the threads a load uses, one parser kept per thread, and the set lists and slots
// a loaded project holds built from them (ids, names, numbers, the decoded slot records), the text around
// them parsed on the calling thread meanwhile, and the previous iteration's set lists freed on the calling
// thread as load's are. Nothing else: no check of nesting or of the document's form, no records around the
// set lists built (the golden project's few, a few kilobytes of this document), no finding of where the
// set lists lie (known beforehand), no validation and no fall-back. Its set lists are parsed once the
// whole document is read; a load parses them while the rest is still read, so its CPU time is the floor
// proper, and its wall time a floor of the same work done one step after the other.
void readParseAndBuild(benchmark::State& state) {
    const StoredProject& project = stored();
    const std::optional<SetlistLayout>& layout = project.floorLayout;
    if (!layout) {
        state.SkipWithError("the document is not the writer's pieces put together");
        return;
    }
    const std::size_t count = layout->setlistTexts.size();
    for (auto _ : state) {
        const Bytes contents = readWholeFile(project.floorDocument, ProjectStore::maximumDocumentBytes);
        std::vector<DraftSetlist> setlists(count);
        std::atomic<bool> built{true};
        forEachInParallelBeside(
            count,
            [&](std::size_t index) {
                thread_local simdjson::dom::parser parser;
                const auto [start, size] = layout->setlistTexts[index];
                simdjson::dom::element root;
                // Every set list but the last has the document after it for the parser's padding.
                if (parser.parse(contents.data() + start, size, false).get(root) != simdjson::SUCCESS ||
                    !readFloorSetlist(root, setlists[index])) {
                    built = false;
                }
            },
            parallelWorkers(),
            [&] {
                thread_local simdjson::dom::parser parser;
                const std::string frame = frameText(contents, *layout);
                simdjson::dom::element root;
                if (parser.parse(frame.data(), frame.size(), false).get(root) != simdjson::SUCCESS) {
                    built = false;
                }
                benchmark::DoNotOptimize(root);
            });
        if (!built) {
            state.SkipWithError("the set lists do not build");
            break;
        }
        benchmark::DoNotOptimize(setlists.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * project.bytes));
}

void nestingCheck(benchmark::State& state) {
    const StoredProject& project = stored();
    const Bytes contents = readWholeFile(project.document, ProjectStore::maximumDocumentBytes);
    const std::string_view text(reinterpret_cast<const char*>(contents.data()), contents.size());
    for (auto _ : state) {
        JSONCoding::checkNesting(text);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * project.bytes));
}

// CPU time of the whole process: a large document is read and written set list by set list on several
// threads.
BENCHMARK(commitRename)->MeasureProcessCPUTime()->UseRealTime()->Unit(benchmark::kMillisecond)->MinTime(2);
BENCHMARK(readWriteAndFlush)->MeasureProcessCPUTime()->UseRealTime()->Unit(benchmark::kMillisecond)->MinTime(2);
BENCHMARK(documentWork)->MeasureProcessCPUTime()->UseRealTime()->Unit(benchmark::kMillisecond)->MinTime(2);
BENCHMARK(load)->MeasureProcessCPUTime()->UseRealTime()->Unit(benchmark::kMillisecond)->MinTime(2);
BENCHMARK(readAndFastParse)->MeasureProcessCPUTime()->UseRealTime()->Unit(benchmark::kMillisecond)->MinTime(2);
BENCHMARK(readParseAndBuild)
    ->MeasureProcessCPUTime()
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond)
    ->MinTime(2);
BENCHMARK(nestingCheck)->MeasureProcessCPUTime()->UseRealTime()->Unit(benchmark::kMillisecond)->MinTime(2);

} // namespace
} // namespace tessaro

int main(int argc, char** argv) {
    const std::size_t bytes = tessaro::stored().bytes; // written before any timing starts
    return tessaro::bench::runWithRatios(argc, argv,
                                         {{"commitRename", "readWriteAndFlush"},
                                          {"documentWork", "readWriteAndFlush"},
                                          {"load", "readAndFastParse"},
                                          {"load", "readParseAndBuild"},
                                          {"nestingCheck", "load"}},
                                         bytes);
}
