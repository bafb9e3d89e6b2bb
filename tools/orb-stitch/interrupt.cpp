/*
 * Turns SIGINT into a flag that Interrupted reads; nothing here clears it, so it stays set for the
 * rest of the run.
 */
#include "tools/orb-stitch/interrupt.h"

#include <signal.h>

#include <atomic>

namespace {

std::atomic<int> g_interrupted{0};
static_assert(std::atomic<int>::is_always_lock_free, "the handler may only touch lock-free atomics");

void OnInterrupt(int)
{
    g_interrupted.store(1);
}

} // namespace

bool CatchInterrupt()
{
    // The flags stay 0, without SA_RESTART, so a blocking system call may end with EINTR.
    struct sigaction action = {};
    action.sa_handler = OnInterrupt;
    sigemptyset(&action.sa_mask);
    return sigaction(SIGINT, &action, nullptr) == 0;
}

bool Interrupted()
{
    return g_interrupted.load() != 0;
}
