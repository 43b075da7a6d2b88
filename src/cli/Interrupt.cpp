// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/Interrupt.h"

#include <csignal>

namespace {

volatile std::sig_atomic_t g_interrupted = 0;

extern "C" void KorvixOnInterrupt(int) { g_interrupted = 1; }

}  // namespace

namespace korvix::cli {

InterruptGuard::InterruptGuard() {
    g_interrupted = 0;
    std::signal(SIGINT, KorvixOnInterrupt);
}

InterruptGuard::~InterruptGuard() { std::signal(SIGINT, SIG_DFL); }

bool Interrupted() { return g_interrupted != 0; }

}  // namespace korvix::cli
