// What showing a text in English costs: 10,000 texts as a window shows them (the catalog's literal texts
// and sentences composed with numbers, names and nested sentences, each shown many times) translated
// through the shared catalogs, with the cache warm and cold, next to a plain hash-map lookup of the same
// texts; and the first text in a language, which reads that language's catalog, on its own.

#include "Benchmarks/RatioReporter.h"
#include "Services/AppLocalization.h"
#include "Support/CoreResources.h"
#include "Support/Files.h"

#include <benchmark/benchmark.h>
#include <fmt/format.h>
#include <memory>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <unordered_map>

namespace tessaro {
namespace {

using AppLocalization::Translator;

constexpr std::size_t kShownTexts = 10'000;

std::filesystem::path resources() {
    const std::optional<std::filesystem::path> folder = coreResourceFolder();
    if (!folder) {
        throw std::runtime_error("no core resources");
    }
    return *folder;
}

nlohmann::json resource(std::string_view name) {
    const std::optional<std::filesystem::path> file = findCoreResource(resources(), "Localizations", name);
    const Bytes bytes = readWholeFile(file.value(), std::size_t{1} << 24);
    return nlohmann::json::parse(bytes.begin(), bytes.end());
}

struct Texts {
    std::vector<std::string> shown;                       // in the order shown
    std::unordered_map<std::string, std::string> english; // the same texts, translated once
    std::size_t bytes = 0;
};

// Every literal of the English catalog, and three renderings of every sentence pattern: numbers and
// names in its places, a German sentence in those it translates in turn.
std::vector<std::string> distinctTexts() {
    const nlohmann::json patterns = resource("Patterns.json");
    const nlohmann::json recursive = resource("RecursivePatterns.json");
    std::vector<std::string> texts;
    const nlohmann::json catalog = resource("en.json");
    for (const auto& [german, english] : catalog.items()) {
        if (!patterns.contains(german)) {
            texts.push_back(german);
        }
    }
    for (const auto& [key, literals] : patterns.items()) {
        for (int variant = 0; variant < 3; ++variant) {
            std::string text = literals[0].get<std::string>();
            for (std::size_t index = 1; index < literals.size(); ++index) {
                const bool sentence = recursive.contains(key) &&
                                      std::find(recursive[key].begin(), recursive[key].end(), index - 1) !=
                                          recursive[key].end();
                text +=
                    sentence ? "Die Datei ist zu groß." : fmt::format("Live-{}.PCG", 17 * variant + index);
                text += literals[index].get<std::string>();
            }
            texts.push_back(std::move(text));
        }
    }
    return texts;
}

const Texts& texts() {
    static const Texts instance = [] {
        Texts result;
        const std::vector<std::string> distinct = distinctTexts();
        Translator translator(resources());
        for (const std::string& text : distinct) {
            result.english.emplace(text, translator.text(text, AppLanguage::en));
        }
        // A stride prime to the count visits the texts in a mixed order, each about equally often.
        constexpr std::size_t kStride = 7919;
        for (std::size_t index = 0; index < kShownTexts; ++index) {
            result.shown.push_back(distinct[(index * kStride) % distinct.size()]);
            result.bytes += result.shown.back().size();
        }
        return result;
    }();
    return instance;
}

Translator& warmTranslator() {
    static const std::unique_ptr<Translator> translator = [] {
        auto made = std::make_unique<Translator>(resources());
        for (const std::string& text : texts().shown) {
            made->text(text, AppLanguage::en);
        }
        return made;
    }();
    return *translator;
}

void translateWarm(benchmark::State& state) {
    Translator& translator = warmTranslator();
    for (auto _ : state) {
        for (const std::string& text : texts().shown) {
            std::string translated = translator.text(text, AppLanguage::en);
            benchmark::DoNotOptimize(translated.data());
        }
    }
}

// Every text rendered afresh: a translator whose cache starts empty, as after the start of the program,
// with the language's catalog read already (its first text reads it; measured below).
void translateCold(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        auto translator = std::make_unique<Translator>(resources());
        benchmark::DoNotOptimize(translator->catalog(AppLanguage::en).size());
        state.ResumeTiming();
        for (const std::string& text : texts().shown) {
            std::string translated = translator->text(text, AppLanguage::en);
            benchmark::DoNotOptimize(translated.data());
        }
        state.PauseTiming();
        translator.reset();
        state.ResumeTiming();
    }
}

// The first text the program shows, which reads the sentence patterns and compiles them: with the first
// text in a language below, at most 50 ms.
void firstTextOfTheProgram(benchmark::State& state) {
    const std::string& text = texts().shown.front();
    for (auto _ : state) {
        auto translator = std::make_unique<Translator>(resources());
        std::string translated = translator->text(text, AppLanguage::en);
        benchmark::DoNotOptimize(translated.data());
        state.PauseTiming();
        translator.reset();
        state.ResumeTiming();
    }
}

// The first text shown in a language, which reads and parses that language's catalog: at most 50 ms.
void firstTextInALanguage(benchmark::State& state) {
    const std::string& text = texts().shown.front();
    for (auto _ : state) {
        state.PauseTiming();
        auto translator = std::make_unique<Translator>(resources());
        state.ResumeTiming();
        std::string translated = translator->text(text, AppLanguage::en);
        benchmark::DoNotOptimize(translated.data());
        state.PauseTiming();
        translator.reset();
        state.ResumeTiming();
    }
}

void plainLookup(benchmark::State& state) {
    const auto& english = texts().english;
    for (auto _ : state) {
        for (const std::string& text : texts().shown) {
            std::string translated = english.find(text)->second;
            benchmark::DoNotOptimize(translated.data());
        }
    }
}

BENCHMARK(translateWarm)->Unit(benchmark::kMicrosecond);
BENCHMARK(translateCold)->Unit(benchmark::kMicrosecond);
BENCHMARK(firstTextOfTheProgram)->Unit(benchmark::kMillisecond);
BENCHMARK(firstTextInALanguage)->Unit(benchmark::kMillisecond);
BENCHMARK(plainLookup)->Unit(benchmark::kMicrosecond);

} // namespace
} // namespace tessaro

int main(int argc, char** argv) {
    const std::size_t bytes = tessaro::texts().bytes; // built before any timing starts
    tessaro::warmTranslator();
    return tessaro::bench::runWithRatios(
        argc, argv, {{"translateWarm", "plainLookup"}, {"translateCold", "plainLookup"}}, bytes);
}
