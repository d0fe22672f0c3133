/*
 * Runs the two command-line example programs as child processes and checks their exit codes, what
 * they print on which stream, and the language they print it in. A helper rebuilds the environment
 * with chosen language variables, spawns the program with its two output streams sent to files,
 * waits for it and reads the files back. The tests prepare their input in a temporary folder of
 * their own, which also receives those files. Runs that share a folder overwrite each other's
 * output files, so they have to follow one another.
 */
#include "Tests/Support/EasyExportFixture.h"
#include "Tests/Support/ReviewPackageFixture.h"
#include "Tests/Support/TemporaryDirectory.h"
#include "Tests/Support/WholeSetFixture.h"

#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <map>
#include <spawn.h>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <vector>

// POSIX leaves the declaration of this variable to the program that uses it.
extern char** environ;

namespace tessaro {
namespace {

namespace fs = std::filesystem;
using testing::HasSubstr;
using testing::Not;

// What a ran program said and how it ended.
struct ProgramRun {
    // Stays -1 when the program could not be started or was ended by a signal. An exit status lies
    // between 0 and 255, so -1 can't be mistaken for one.
    int exitCode = -1;
    std::string out;
    std::string error;
};

// Reads the bytes unchanged, so line ends and UTF-8 text compare exactly. A file that can't be
// opened gives an empty string, the same as an empty file.
std::string printedText(const fs::path& file) {
    std::ifstream stream(file, std::ios::binary);
    std::stringstream content;
    content << stream.rdbuf();
    return content.str();
}

// Runs `program` with `arguments` in this process's environment, the language variables replaced by
// `language` (LANG, LANGUAGE, LC_ALL, LC_MESSAGES; the ones not named there left unset), and waits for it.
ProgramRun runProgram(const fs::path& program, const std::vector<std::string>& arguments,
                      const std::map<std::string, std::string>& language, const fs::path& scratch) {
    std::vector<std::string> environment;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        const std::string variable(*entry);
        const std::string name = variable.substr(0, variable.find('='));
        // Whole names are compared, so other locale variables such as LC_CTYPE still reach the
        // child from the test's own environment.
        if (name != "LANG" && name != "LANGUAGE" && name != "LC_ALL" && name != "LC_MESSAGES") {
            environment.push_back(variable);
        }
    }
    for (const auto& [name, value] : language) {
        environment.push_back(name + "=" + value);
    }
    // Pointers are taken once the list is complete: a later push_back could move the strings and
    // leave earlier pointers dangling. The strings must also outlive the spawn call.
    std::vector<char*> environmentPointers;
    for (std::string& variable : environment) {
        environmentPointers.push_back(variable.data());
    }
    environmentPointers.push_back(nullptr);
    // The program's path comes first, as argv[0]. No shell is involved, so an empty argument or
    // one with spaces arrives as it is.
    std::vector<std::string> argv{program.string()};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    std::vector<char*> argumentPointers;
    for (std::string& argument : argv) {
        argumentPointers.push_back(argument.data());
    }
    argumentPointers.push_back(nullptr);

    // Files instead of pipes: a child with much to say can't block on a full pipe while this
    // process waits for it. O_TRUNC below drops the text of an earlier run in the same folder.
    const fs::path outFile = scratch / "out.txt";
    const fs::path errorFile = scratch / "error.txt";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, 2, errorFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    pid_t child = 0;
    // posix_spawn takes a path and does not search PATH. It returns the error number itself, which
    // is why the message below uses the result and not errno.
    const int started = posix_spawn(&child, argumentPointers[0], &actions, nullptr, argumentPointers.data(),
                                    environmentPointers.data());
    posix_spawn_file_actions_destroy(&actions);
    ProgramRun ran;
    // ADD_FAILURE does not end the test, so the caller goes on with exit code -1 and two empty
    // texts. The output files are left unread, as they may still hold an earlier run.
    if (started != 0) {
        ADD_FAILURE() << "could not start " << program << ": " << std::strerror(started);
        return ran;
    }
    int status = 0;
    // The files are complete only after the child has ended, so the wait must come before they are
    // read.
    waitpid(child, &status, 0);
    ran.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    ran.out = printedText(outFile);
    ran.error = printedText(errorFile);
    return ran;
}

const fs::path kExportExample = TESSARO_EXPORT_EXAMPLE;
const fs::path kWholeSetExample = TESSARO_WHOLE_SET_EXAMPLE;

// Both programs answer --help with their usage on standard output and exit 0, and refuse wrong arguments
// with the usage on standard error and exit code 2; either way in the environment's language.
TEST(CommandLineTools, AnswerHelpWithTheirUsageAndRefuseWrongArgumentsWithIt) {
    const test::TemporaryDirectory scratch;
    // The text `says` is looked for in the stream that `onStandardOutput` selects; the other
    // stream has to stay empty.
    struct Case {
        fs::path program;
        std::vector<std::string> arguments;
        std::map<std::string, std::string> language;
        int exitCode;
        bool onStandardOutput;
        std::string says;
    };
    // The refused ExportExample case gives two positional arguments where the program wants eight
    // or nine, so it ends in the usage with exit code 2.
    const std::vector<Case> cases = {
        {kExportExample,
         {"--help"},
         {{"LANG", "en_US.UTF-8"}},
         0,
         true,
         "Usage:\n  ExportExample <source PCG>"},
        {kExportExample,
         {"--help"},
         {{"LANG", "de_DE.UTF-8"}},
         0,
         true,
         "Aufruf:\n  ExportExample <Quell-PCG>"},
        {kExportExample, {"--help"}, {{"LANG", "en_US.UTF-8"}}, 0, true, "Exit code 0: written; 1: refused"},
        {kWholeSetExample,
         {"--help"},
         {{"LANG", "en_US.UTF-8"}},
         0,
         true,
         "Usage:\n  WholeSetExample <set PCG>"},
        {kWholeSetExample,
         {"--help"},
         {{"LC_ALL", "de_AT.UTF-8"}},
         0,
         true,
         "Exit-Code 0: geschrieben und geprüft"},
        {kExportExample, {"only", "two"}, {{"LANG", "en_US.UTF-8"}}, 2, false, "Usage:"},
        {kWholeSetExample, {"set.PCG"}, {{"LANG", "en_US.UTF-8"}}, 2, false, "Usage:"},
        {kWholeSetExample, {"a", "b", "c", "--unknown"}, {{"LANG", "de_DE.UTF-8"}}, 2, false, "Aufruf:"},
    };
    for (const Case& given : cases) {
        const ProgramRun ran = runProgram(given.program, given.arguments, given.language, scratch.path());
        // front() and begin() need at least one argument and one language variable in a case; a
        // new row without them would be undefined behaviour.
        const std::string where = given.program.filename().string() + " " + given.arguments.front() + " in " +
                                  given.language.begin()->second;
        EXPECT_EQ(ran.exitCode, given.exitCode) << where << "\n" << ran.error;
        EXPECT_THAT(given.onStandardOutput ? ran.out : ran.error, HasSubstr(given.says)) << where;
        EXPECT_TRUE((given.onStandardOutput ? ran.error : ran.out).empty()) << where;
    }
}

// An export refused because its folder exists says so in the language of the environment: LANGUAGE
// before the locale, the locale's variables in their order, English for a locale without a catalog.
TEST(CommandLineTools, SayWhyAnExportWasRefusedInTheEnvironmentsLanguage) {
    const test::TemporaryDirectory folder;
    const example::ExportExampleInput input = test::exampleSources(folder.path());
    // Creating the output folder beforehand is what provokes the refusal.
    fs::create_directories(input.destination);
    const std::string english = "Not written: The output folder already exists.";
    const std::string german = "Nicht geschrieben: Der Ausgabeordner existiert bereits.";
    // In the third row LANGUAGE gives de_CH and en ahead of LANG's en_US, so German wins. In the
    // fourth LC_MESSAGES is set, so LANG's de_DE is not read at all.
    const std::vector<std::pair<std::map<std::string, std::string>, std::string>> cases = {
        {{{"LANG", "en_US.UTF-8"}}, english},
        {{{"LANG", "de_DE.UTF-8"}}, german},
        {{{"LANG", "en_US.UTF-8"}, {"LANGUAGE", "de_CH:en"}}, german},
        {{{"LANG", "de_DE.UTF-8"}, {"LC_MESSAGES", "en_GB.UTF-8"}}, english},
        {{{"LANG", "C.UTF-8"}}, english},
    };
    // Numbers the project folders Project-0, Project-1 and so on, so no run meets the project
    // folder of the one before; the output folder is the same for all.
    int project = 0;
    for (const auto& [language, sentence] : cases) {
        const ProgramRun ran = runProgram(
            kExportExample,
            {input.sourcePCG.string(), "0", input.targetPCG.string(), input.releasedPrograms, "", "0",
             (folder.path() / ("Project-" + std::to_string(project++))).string(), input.destination.string()},
            language, folder.path());
        // Exit code 1 is a refusal; 2 would mean wrong arguments or a failed import.
        EXPECT_EQ(ran.exitCode, 1) << language.begin()->second << "\n" << ran.out << ran.error;
        // The line break belongs to the check: nothing may follow the sentence on its line.
        EXPECT_THAT(ran.error, HasSubstr(sentence + "\n")) << language.begin()->second;
        EXPECT_THAT(ran.error, Not(HasSubstr(sentence == english ? german : english)));
        EXPECT_THAT(ran.out, Not(HasSubstr(sentence))) << language.begin()->second;
    }
}

// The example program releases every kind of place the window releases: a drum kit the set plays needs a
// released place, and a compact set is then written from the command line as it is from the window.
TEST(CommandLineTools, TheExportExampleReleasesDrumKitAndWaveSequencePlaces) {
    const test::TemporaryDirectory folder;
    const example::ExportExampleInput input = test::drumAndPadSources(folder.path());
    // Passes nine positional arguments, the last being the mode, then the releases. The program
    // picks switches out before it counts, so they don't disturb the nine. The name keeps the
    // folders of the runs apart.
    const auto run = [&](const std::string& name, const std::vector<std::string>& releases) {
        std::vector<std::string> arguments{input.sourcePCG.string(),
                                           "0",
                                           input.targetPCG.string(),
                                           input.releasedPrograms,
                                           "",
                                           "0",
                                           (folder.path() / ("Project " + name)).string(),
                                           (folder.path() / ("Set " + name)).string(),
                                           "compact"};
        arguments.insert(arguments.end(), releases.begin(), releases.end());
        return runProgram(kExportExample, arguments, {{"LANG", "de_DE.UTF-8"}}, folder.path());
    };
    const ProgramRun refused = run("A", {});
    EXPECT_EQ(refused.exitCode, 1) << refused.out << refused.error;
    // A refused export must not leave an output folder behind.
    EXPECT_FALSE(fs::exists(folder.path() / "Set A"));

    const ProgramRun written =
        run("B", {"--drum-kits", "U-A:000", "--wave-sequences", "U-A:000-031", "--drum-patterns", "900-999"});
    EXPECT_EQ(written.exitCode, 0) << written.out << written.error;
    EXPECT_TRUE(fs::exists(folder.path() / "Set B" / "Set B.PCG")) << written.out;

    // The switch is the last argument and has no value, so the program answers with its usage and
    // exit code 2 before it starts an export.
    const ProgramRun wrong = run("C", {"--drum-kits"});
    EXPECT_EQ(wrong.exitCode, 2);
    EXPECT_THAT(wrong.error, HasSubstr("[--drum-kits <Plätze>]"));
}

// The whole-set program says a refusal on standard error too, and the report of a written set on standard
// output.
TEST(CommandLineTools, SayRefusalsOnStandardError) {
    const test::TemporaryDirectory folder;
    const fs::path set = test::wholeSetBase().write(folder.path(), "BASE.PCG");
    test::writeFixtureFile(folder.path() / "BASE.KSC", test::kBaseScript);
    const std::vector<std::string> arguments = {set.string(), (folder.path() / "WholeSets").string(),
                                                (folder.path() / "Out" / "LiveSet").string(), "0=Rehearsal"};
    const std::map<std::string, std::string> english = {{"LANG", "en_US.UTF-8"}};
    const ProgramRun written = runProgram(kWholeSetExample, arguments, english, folder.path());
    EXPECT_EQ(written.exitCode, 0) << written.out << written.error;
    // Pins the number of files and the first name listed, so a change to what a set contains has
    // to be followed here.
    EXPECT_THAT(written.out, HasSubstr("Files: 7\n  Checksums.json\n"));
    EXPECT_TRUE(written.error.empty()) << written.error;

    // The same arguments again: the output folder now exists from the first run, and that is the
    // reason for this refusal.
    const ProgramRun refused = runProgram(kWholeSetExample, arguments, english, folder.path());
    EXPECT_EQ(refused.exitCode, 1) << refused.out << refused.error;
    EXPECT_THAT(refused.error, HasSubstr("Not written: The output folder already exists.\n"));
    EXPECT_THAT(refused.out, Not(HasSubstr("Not written")));
}

// A damaged document of a package once ended the program with the JSON library's English text and the
// exit code of wrong arguments.
TEST(CommandLineTools, ReopenRefusesADamagedPackageNamingTheDocument) {
    const test::TemporaryDirectory folder;
    test::writeReviewPackage(folder.path());
    const fs::path descriptor = folder / "Export" / "Resume.json";
    fs::remove(descriptor);
    // The text is valid JSON, but the version is a string, so reading fails at the entry and not
    // in the parser. The unnamed stream closes at the end of the statement, before the program
    // reads the file.
    std::ofstream(descriptor, std::ios::binary) << R"({"schemaVersion": "1"})";
    const ProgramRun ran =
        runProgram(kExportExample, {"reopen", (folder / "Export").string(), (folder / "New").string()},
                   {{"LANG", "de_DE.UTF-8"}}, folder.path());
    // `reopen` returns 1 for the application's own Error and 2 for other exceptions, so this also
    // tells which kind was thrown.
    EXPECT_EQ(ran.exitCode, 1) << ran.error;
    // Compares the whole stream, so a further line on standard error would fail too.
    EXPECT_EQ(ran.error, "Wiederaufnahme nicht möglich: „Resume.json“ ist beschädigt: Der Eintrag "
                         "„schemaVersion“ fehlt oder hat nicht das richtige Format.\n");
}

} // namespace
} // namespace tessaro
