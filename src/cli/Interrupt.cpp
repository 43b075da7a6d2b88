// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/Interrupt.h"

#include <csignal>

namespace {

volatile std::sig_atomic_t g_interrupted = 0;
int g_guards = 0;  // guards alive; only the main thread makes them

extern "C" void KorvixOnInterrupt(int) { g_interrupted = 1; }

}  // namespace

namespace korvix::cli {

// Guards nest (a scan's progress inside a command's): the outermost one
// clears the request and the last one to end restores the default.
InterruptGuard::InterruptGuard() {
    if (g_guards++ == 0) {
        g_interrupted = 0;
        std::signal(SIGINT, KorvixOnInterrupt);
        // A polite kill stops the job the same way: what it did is kept.
        std::signal(SIGTERM, KorvixOnInterrupt);
    }
}

InterruptGuard::~InterruptGuard() {
    if (--g_guards == 0) {
        std::signal(SIGINT, SIG_DFL);
        std::signal(SIGTERM, SIG_DFL);
    }
}

bool Interrupted() { return g_interrupted != 0; }

}  // namespace korvix::cli
