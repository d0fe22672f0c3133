/*
 * Counts chunk reads through an observer that is a plain static function, so counts and action
 * live in one static state shared by all instances rather than in the object. Construction resets
 * that state and installs the observer; destruction puts the previous observer back.
 */
#pragma once

#include "Services/FileStager.h"

#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <string>

namespace tessaro::test {

// Routes the core's chunk observer to this object while it lives: counts the chunks read per file name
// and runs `onChunk` after each.
class ChunkReads {
public:
    using Action = std::function<void(const std::filesystem::path& file)>;

    explicit ChunkReads(Action onChunk = {}) {
        // The state is prepared before the observer goes in, so the first chunk reported already
        // meets empty counts and the new action.
        state().counts.clear();
        state().action = std::move(onChunk);
        previous_ = FileStager::replaceChunkReadObserver(&observe);
    }
    ~ChunkReads() {
        // Detaching comes before the action is dropped; the counts stay until the next
        // construction clears them.
        FileStager::replaceChunkReadObserver(previous_);
        state().action = {};
    }
    ChunkReads(const ChunkReads&) = delete;
    ChunkReads& operator=(const ChunkReads&) = delete;

    int count(const std::string& fileName) const {
        const std::lock_guard guard(state().lock);
        // A name that was never read gives 0. Files of the same name in different folders share
        // one count.
        return state().counts[fileName];
    }

private:
    struct State {
        std::mutex lock;
        std::map<std::string, int> counts;
        Action action;
    };
    static State& state() {
        static State shared;
        return shared;
    }
    static void observe(const std::filesystem::path& file, std::size_t) {
        {
            // The lock ends before the action runs, so an action may call count() without locking
            // the mutex twice.
            const std::lock_guard guard(state().lock);
            ++state().counts[file.filename().string()];
        }
        if (state().action) {
            state().action(file);
        }
    }

    FileStager::ChunkReadObserver previous_ = nullptr;
};

} // namespace tessaro::test
