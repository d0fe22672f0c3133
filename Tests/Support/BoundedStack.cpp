/*
 * Runs a test's work on a joined thread with a limited stack and carries an exception from it back
 * to the caller. The pointer to the work and the caught exception travel in one struct on the
 * caller's stack, which stays valid because the caller joins before it returns.
 */
#include "Tests/Support/BoundedStack.h"

#include <exception>
#include <pthread.h>
#include <stdexcept>
#include <string>
#include <unistd.h>

namespace tessaro::test {

namespace {

struct Run {
    const std::function<void()>* work;
    std::exception_ptr thrown;
};

void* runOnce(void* argument) {
    auto* run = static_cast<Run*>(argument);
    try {
        (*run->work)();
    } catch (...) {
        // An exception that left a thread's start routine would end the whole process, so it is
        // kept here for the caller to rethrow.
        run->thrown = std::current_exception();
    }
    return nullptr;
}

} // namespace

void runWithStack(std::size_t bytes, const std::function<void()>& work) {
    const auto page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
    Run run{&work, nullptr};
    pthread_attr_t attributes;
    ::pthread_attr_init(&attributes);
    // With 4096-byte pages, 10000 bytes become 3 pages, 12288 bytes. A size below the system's
    // minimum is refused here, and the thread is then never created.
    int status = ::pthread_attr_setstacksize(&attributes, (bytes + page - 1) / page * page);
    pthread_t thread;
    if (status == 0) {
        status = ::pthread_create(&thread, &attributes, runOnce, &run);
    }
    ::pthread_attr_destroy(&attributes);
    if (status != 0) {
        throw std::runtime_error("cannot start a thread with a stack of " + std::to_string(bytes) + " bytes");
    }
    ::pthread_join(thread, nullptr);
    if (run.thrown) {
        std::rethrow_exception(run.thrown);
    }
}

} // namespace tessaro::test
