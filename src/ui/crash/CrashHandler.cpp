// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/crash/CrashHandler.h"

#include <execinfo.h>
#include <fcntl.h>
#include <semaphore.h>
#include <signal.h>
#include <ucontext.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace korvix::ui {
namespace {

// The signals that InstallCrashHandler routes to OnFatalSignal, each with the same sigaction
// settings.
constexpr std::array<int, 5> kFatalSignals = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};
// The alternate signal stack is 64 KiB, so with SA_ONSTACK the handler still has room to run when
// the fault came from exhausting the normal stack.
constexpr size_t kAltStackSize = 64 * 1024;
// The dump lists at most this many frames; deeper frames are left out.
constexpr int kMaxFrames = 64;

// Everything the handler touches, prepared before any crash.
char g_dumpFolder[4096];
// Opened once by InstallCrashHandler. It stays null when sem_open fails, and the handler then
// posts nothing.
sem_t* g_crashEvent = nullptr;
// Each WriteDump takes the current value and bumps it, so the dumps of one process are numbered 0,
// 1, 2 and so on and never share a name.
volatile sig_atomic_t g_dumpCounter = 0;

// Formats into a fixed buffer and writes it out; nothing here allocates.
class SafeWriter {
public:
    explicit SafeWriter(int fd) : m_fd(fd) {}
    // The destructor flushes, so text still buffered reaches the descriptor when the writer leaves
    // scope.
    ~SafeWriter() { Flush(); }

    SafeWriter& Text(const char* text) {
        while (*text) Put(*text++);
        return *this;
    }
    // Always prints 16 zero-padded digits, filled from the right one nibble per step: 255 prints
    // as 0x00000000000000ff.
    SafeWriter& Hex(uint64_t value) {
        char digits[16];
        for (int i = 15; i >= 0; --i, value >>= 4) digits[i] = "0123456789abcdef"[value & 0xF];
        Text("0x");
        for (char digit : digits) Put(digit);
        return *this;
    }
    SafeWriter& Dec(int64_t value) {
        char digits[24];
        int count = 0;
        // The magnitude is taken in unsigned arithmetic so that INT64_MIN does not overflow. For
        // -42 the digits are collected lowest first as "24", then '-' is written and the digits
        // come out reversed as "42".
        uint64_t magnitude = value < 0 ? 0 - static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
        do {
            digits[count++] = static_cast<char>('0' + magnitude % 10);
            magnitude /= 10;
        } while (magnitude != 0);
        if (value < 0) Put('-');
        while (count > 0) Put(digits[--count]);
        return *this;
    }
    // Retries on EINTR and stops on any other error or on a zero-byte write. Whatever is still
    // unwritten is dropped, and the buffer is emptied either way.
    void Flush() {
        size_t done = 0;
        while (done < m_used) {
            const ssize_t n = ::write(m_fd, m_buffer + done, m_used - done);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            done += static_cast<size_t>(n);
        }
        m_used = 0;
    }

private:
    void Put(char c) {
        // A full buffer is written out before the next character goes in, so text of any length
        // passes through the 512 bytes.
        if (m_used == sizeof m_buffer) Flush();
        m_buffer[m_used++] = c;
    }

    int m_fd;
    char m_buffer[512];
    size_t m_used = 0;
};

// Only the five installed signals get a name; any other number prints as the word "signal".
const char* SignalName(int signal) {
    switch (signal) {
        case SIGSEGV: return "SIGSEGV";
        case SIGBUS: return "SIGBUS";
        case SIGFPE: return "SIGFPE";
        case SIGILL: return "SIGILL";
        case SIGABRT: return "SIGABRT";
        default: return "signal";
    }
}

// Registers are written only on x86-64: the general registers of the interrupted context, each as
// 16 hex digits. On other architectures, or when the context is null, nothing is written, not even
// the heading.
void WriteRegisters(SafeWriter& out, const void* context) {
#if defined(__x86_64__)
    if (!context) return;
    static constexpr struct {
        int index;
        const char* name;
    } kRegisters[] = {
        {REG_RIP, "rip"}, {REG_RSP, "rsp"}, {REG_RBP, "rbp"}, {REG_RAX, "rax"}, {REG_RBX, "rbx"},
        {REG_RCX, "rcx"}, {REG_RDX, "rdx"}, {REG_RSI, "rsi"}, {REG_RDI, "rdi"}, {REG_R8, "r8"},
        {REG_R9, "r9"},   {REG_R10, "r10"}, {REG_R11, "r11"}, {REG_R12, "r12"}, {REG_R13, "r13"},
        {REG_R14, "r14"}, {REG_R15, "r15"}, {REG_EFL, "eflags"}, {REG_ERR, "err"}, {REG_TRAPNO, "trapno"},
    };
    const auto* uc = static_cast<const ucontext_t*>(context);
    out.Text("registers:\n");
    for (const auto& reg : kRegisters) {
        out.Text("  ").Text(reg.name).Text(" = ").Hex(static_cast<uint64_t>(uc->uc_mcontext.gregs[reg.index])).Text("\n");
    }
#else
    (void)out;
    (void)context;
#endif
}

void CopyFile(SafeWriter& out, int toFd, const char* path) {
    // The copy writes to the descriptor directly, so buffered text such as the "maps:" heading
    // must go out first or it would land after the copied file.
    out.Flush();
    const int from = ::open(path, O_RDONLY | O_CLOEXEC);
    // When the file cannot be opened, nothing is added to the dump.
    if (from < 0) return;
    char buffer[4096];
    for (;;) {
        const ssize_t n = ::read(from, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        ssize_t done = 0;
        while (done < n) {
            const ssize_t w = ::write(toFd, buffer + done, static_cast<size_t>(n - done));
            if (w < 0 && errno == EINTR) continue;
            if (w <= 0) break;
            done += w;
        }
        // A failed or zero-byte write ends the whole copy rather than skipping that chunk.
        if (done < n) break;
    }
    ::close(from);
}

// Appends "kprdump<counter>.dmp" to the folder; false when it does not fit.
bool DumpPath(char (&path)[sizeof g_dumpFolder + 32], int counter) {
    size_t used = ::strlen(g_dumpFolder);
    // An empty folder means no dumps were asked for. Size check: the folder is under 4096 bytes,
    // "/kprdump" adds 8, the number adds at most 11, ".dmp" adds 4, plus the terminator, all
    // within the extra 32 bytes.
    if (used == 0) return false;
    std::memcpy(path, g_dumpFolder, used);
    const char* stem = "/kprdump";
    for (const char* c = stem; *c; ++c) path[used++] = *c;
    char digits[12];
    int count = 0;
    // The do-while still yields "0" for counter 0. For folder "/tmp" and counter 3 the path is
    // "/tmp/kprdump3.dmp".
    do {
        digits[count++] = static_cast<char>('0' + counter % 10);
        counter /= 10;
    } while (counter > 0 && count < 11);
    while (count > 0) path[used++] = digits[--count];
    for (const char* c = ".dmp"; *c; ++c) path[used++] = *c;
    path[used] = '\0';
    return true;
}

void WriteDump(int signal, const siginfo_t* info, const void* context) {
    char path[sizeof g_dumpFolder + 32];
    const int counter = g_dumpCounter;
    // The counter is bumped before the path is checked, so a dump that is never written still uses
    // up its number.
    g_dumpCounter = counter + 1;
    if (!DumpPath(path, counter)) return;
    // Always a new file, never through a link planted at the path.
    const int fd = ::open(path, O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return;
    {
        // The writer lives in this scope so that its final flush runs before the descriptor is
        // closed.
        SafeWriter out(fd);
        out.Text("Korvix crash dump\n");
        out.Text("pid: ").Dec(::getpid()).Text("\n");
        out.Text("signal: ").Dec(signal).Text(" (").Text(SignalName(signal)).Text(")");
        if (info) {
            out.Text(" code ").Dec(info->si_code).Text("\n");
            // A signal sent by a process has no fault address: the same
            // bytes hold the sender.
            if (info->si_code > 0) {
                out.Text("fault address: ").Hex(reinterpret_cast<uintptr_t>(info->si_addr)).Text("\n");
            } else {
                out.Text("sent by pid ").Dec(info->si_pid).Text("\n");
            }
        } else {
            out.Text("\n");
        }
        WriteRegisters(out, context);
        out.Text("backtrace:\n");
        // backtrace_symbols_fd writes straight to fd, so buffered text is flushed first to keep
        // the backtrace under its heading.
        out.Flush();
        void* frames[kMaxFrames];
        const int depth = ::backtrace(frames, kMaxFrames);
        ::backtrace_symbols_fd(frames, depth, fd);
        out.Text("maps:\n");
        CopyFile(out, fd, "/proc/self/maps");
    }
    ::close(fd);
}

void OnFatalSignal(int signal, siginfo_t* info, void* context) {
    // errno is saved and restored so that the interrupted code, if it resumes, sees its own value.
    const int savedErrno = errno;
    // The event first: a process too damaged to write its dump still gets
    // its report.
    if (g_crashEvent) ::sem_post(g_crashEvent);
    WriteDump(signal, info, context);
    // SA_RESETHAND restored the default action; the signal is blocked while
    // we run, so it is delivered (and ends the process) once we return. A
    // fault that is not a sent signal simply happens again on return.
    ::raise(signal);
    errno = savedErrno;
}

}  // namespace

bool InstallCrashHandler(const std::string& dumpFolder, const std::string& crashEventName) {
    // The folder must fit with its terminator, so at most 4095 characters. A longer one returns
    // false before anything is installed. An empty one is accepted and yields no dumps.
    if (dumpFolder.size() >= sizeof g_dumpFolder) return false;
    std::memcpy(g_dumpFolder, dumpFolder.c_str(), dumpFolder.size() + 1);
    // The semaphore is opened only on the first successful call, with a starting count of 0. Later
    // calls keep the same one.
    if (!g_crashEvent) {
        sem_t* event = ::sem_open(crashEventName.c_str(), O_CREAT, 0600, 0u);
        if (event != SEM_FAILED) g_crashEvent = event;
    }
    // backtrace() loads its unwinder on first use, which may allocate: do
    // that now, not inside the handler.
    void* frame[1];
    (void)::backtrace(frame, 1);

    // The stack is allocated once, on the first call. sigaltstack applies to the calling thread
    // only, so a fault on another thread runs the handler on that thread's normal stack. When
    // malloc fails, the handler is installed without an alternate stack.
    static void* altStack = std::malloc(kAltStackSize);
    if (altStack) {
        stack_t stack{};
        stack.ss_sp = altStack;
        stack.ss_size = kAltStackSize;
        ::sigaltstack(&stack, nullptr);
    }
    struct sigaction action {};
    action.sa_sigaction = &OnFatalSignal;
    // SA_SIGINFO supplies the siginfo and context that WriteDump reads. SA_RESETHAND brings back
    // the default action for the re-raise. Without SA_NODEFER the signal stays blocked while the
    // handler runs.
    action.sa_flags = SA_SIGINFO | SA_ONSTACK | SA_RESETHAND;
    sigemptyset(&action.sa_mask);
    bool ok = true;
    // sigaction is evaluated before "&& ok", so one failure does not skip the remaining signals.
    // The result is false if any of them failed.
    for (int signal : kFatalSignals) ok = ::sigaction(signal, &action, nullptr) == 0 && ok;
    return ok;
}

}  // namespace korvix::ui
