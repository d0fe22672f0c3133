#pragma once

#include <cstddef>
#include <functional>

namespace tessaro {

// Runs `body(index)` for every index below `count`, spread over the calling thread and up to
// `workers - 1` more threads. Sample files are copied, patched and proven one by one, each read and hashed
// several times: on a machine with more than one core they need not wait for each other.
//
// The other threads run with the calling operation's TaskContext: its cancellation, file memos and
// unflushed folders hold for them too; bodies that may be stopped ask isCancelled() themselves. Once a body
// throws no further index is started; the call returns only when every running body has ended, and then
// rethrows the exception of the lowest failed index, so that of several failures the same one is reported
// on every run. Bodies must not depend on each other's order; whatever they share must be safe to use from
// several threads.
void forEachInParallel(std::size_t count, const std::function<void(std::size_t)>& body);

// The same on at most `workers` threads; 1 runs every body on the calling thread, in order. Callers whose
// work may be small pass 1 then: handing work to another thread costs more than a small body.
void forEachInParallel(std::size_t count, const std::function<void(std::size_t)>& body, std::size_t workers);

// The same, with `beside()` run on the calling thread while the other threads already take up the bodies;
// the caller joins them when it is done. An exception of `beside` stops further bodies and is rethrown in
// place of theirs once every running body has ended. With one worker `beside` runs first, then the bodies
// in order. For a step that belongs on the caller's thread and need not wait for the bodies, or they for
// it: the helpers wake while it runs instead of after it.
void forEachInParallelBeside(std::size_t count, const std::function<void(std::size_t)>& body,
                             std::size_t workers, const std::function<void()>& beside);

// The number of threads forEachInParallel uses: the cores this process may run on, at most four (more add
// nothing to work that waits for the disk as much as for the processor).
std::size_t parallelWorkers() noexcept;

} // namespace tessaro
