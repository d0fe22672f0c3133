// What a drop on the library costs the window at its worst: the drag text is read on the interface thread,
// so every text up to the size a drag text may have must decode (or be refused) in a small part of a frame.
// Measured for texts at that size: one nested as deep as its bytes allow (refused before parsing), one
// request padded with a long list in a member nobody reads, and one whose source path fills the text; next
// to one plain parse of the padded text by the JSON library.

#include "Benchmarks/RatioReporter.h"
#include "Library/LibraryEditRequest.h"
#include "Tests/Support/HostileDocuments.h"

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>
#include <string>

namespace tessaro {
namespace {

const std::string kPrefix(LibraryEditRequest::kDragPrefix);
const std::string kRequest =
    R"({"projectID":"0A1B2C3D-4E5F-4A6B-8C7D-9E0F1A2B3C4D","sourcePath":"/Sets/Live.PCG",)"
    R"("address":{"kind":"program","bankID":17,"index":2},"mode":"copy")";

std::string paddedWithList() {
    std::string text = kPrefix + kRequest + ",\"padding\":[0";
    while (text.size() < LibraryDragText::kMaximumBytes - 4) {
        text += ",0";
    }
    return text + "]}";
}

const std::string& deepText() {
    static const std::string text =
        kPrefix + test::deeplyNestedDocument((LibraryDragText::kMaximumBytes - kPrefix.size() - 20) / 2);
    return text;
}

const std::string& listText() {
    static const std::string text = paddedWithList();
    return text;
}

const std::string& longPathText() {
    static const std::string text = [] {
        std::string made = kPrefix + R"({"projectID":"0A1B2C3D-4E5F-4A6B-8C7D-9E0F1A2B3C4D",)"
                                     R"("address":{"kind":"program","bankID":17,"index":2},"mode":"copy",)"
                                     R"("sourcePath":"/)";
        made.append(LibraryDragText::kMaximumBytes - made.size() - 2, 'a');
        return made + "\"}";
    }();
    return text;
}

void decode(benchmark::State& state, const std::string& text) {
    for (auto _ : state) {
        benchmark::DoNotOptimize(LibraryEditRequest::fromDragText(text));
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

void dropDeepText(benchmark::State& state) {
    decode(state, deepText());
}
void dropPaddedText(benchmark::State& state) {
    decode(state, listText());
}
void dropLongPathText(benchmark::State& state) {
    decode(state, longPathText());
}

void plainParse(benchmark::State& state) {
    const std::string& text = listText();
    for (auto _ : state) {
        benchmark::DoNotOptimize(
            nlohmann::json::parse(text.begin() + static_cast<std::ptrdiff_t>(kPrefix.size()), text.end()));
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

BENCHMARK(dropDeepText)->Unit(benchmark::kMicrosecond);
BENCHMARK(dropPaddedText)->Unit(benchmark::kMicrosecond);
BENCHMARK(dropLongPathText)->Unit(benchmark::kMicrosecond);
BENCHMARK(plainParse)->Unit(benchmark::kMicrosecond);

} // namespace
} // namespace tessaro

int main(int argc, char** argv) {
    return tessaro::bench::runWithRatios(argc, argv,
                                         {{"dropDeepText", "plainParse"},
                                          {"dropPaddedText", "plainParse"},
                                          {"dropLongPathText", "plainParse"}},
                                         tessaro::LibraryDragText::kMaximumBytes);
}
