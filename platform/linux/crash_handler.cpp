#include "platform/platform.h"

#include <QFile>

#include <csignal>
#include <cstring>
#include <execinfo.h>
#include <fcntl.h>
#include <limits.h>
#include <sys/syscall.h>
#include <ucontext.h>
#include <unistd.h>
#include <vector>

extern char **environ;

namespace platform {
namespace {

// Everything the handler touches is prepared at install time: it may run with the heap or any lock in an
// unknown state, so it only formats into these buffers and calls async-signal-safe functions.
constexpr int kFatalSignals[] = { SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT };
constexpr size_t kMaxArgs = 32;
constexpr size_t kAltStackSize = 64 * 1024;

char g_dumpPath[PATH_MAX];
char g_program[PATH_MAX];
std::vector<QByteArray> *g_argStorage = nullptr;
char *g_argv[kMaxArgs + 3];
char g_codeText[16];
char g_addressText[24];
volatile sig_atomic_t g_handling = 0;

struct Writer
{
    int fd;
    void text(const char *s) const
    {
        size_t left = strlen(s);
        while (left > 0) {
            const ssize_t n = write(fd, s, left);
            if (n <= 0)
                return;
            s += n;
            left -= size_t(n);
        }
    }
};

// Lowercase hexadecimal without prefix, like the report screen shows.
void formatHex(char *out, size_t size, unsigned long long value)
{
    char digits[20];
    int n = 0;
    do {
        digits[n++] = "0123456789abcdef"[value & 0xf];
        value >>= 4;
    } while (value && n < int(sizeof digits));
    size_t i = 0;
    while (n > 0 && i + 1 < size)
        out[i++] = digits[--n];
    out[i] = '\0';
}

void formatDecimal(char *out, size_t size, long long value)
{
    char digits[24];
    int n = 0;
    const bool negative = value < 0;
    unsigned long long v = negative ? 0ULL - (unsigned long long)value : (unsigned long long)value;
    do {
        digits[n++] = char('0' + v % 10);
        v /= 10;
    } while (v && n < int(sizeof digits));
    size_t i = 0;
    if (negative && i + 1 < size)
        out[i++] = '-';
    while (n > 0 && i + 1 < size)
        out[i++] = digits[--n];
    out[i] = '\0';
}

void writeField(const Writer &w, const char *name, unsigned long long value, bool hex)
{
    char buffer[32];
    if (hex)
        formatHex(buffer, sizeof buffer, value);
    else
        formatDecimal(buffer, sizeof buffer, (long long)value);
    w.text(name);
    w.text(hex ? ": 0x" : ": ");
    w.text(buffer);
    w.text("\n");
}

unsigned long long instructionPointer(const ucontext_t *context)
{
#if defined(__x86_64__)
    return (unsigned long long)context->uc_mcontext.gregs[REG_RIP];
#elif defined(__aarch64__)
    return (unsigned long long)context->uc_mcontext.pc;
#elif defined(__i386__)
    return (unsigned long long)context->uc_mcontext.gregs[REG_EIP];
#else
    (void)context;
    return 0;
#endif
}

void writeRegisters(const Writer &w, const ucontext_t *context)
{
#if defined(__x86_64__)
    static const struct
    {
        const char *name;
        int index;
    } kRegisters[] = { { "rip", REG_RIP }, { "rsp", REG_RSP }, { "rbp", REG_RBP }, { "rax", REG_RAX },
        { "rbx", REG_RBX }, { "rcx", REG_RCX }, { "rdx", REG_RDX }, { "rsi", REG_RSI }, { "rdi", REG_RDI },
        { "r8", REG_R8 }, { "r9", REG_R9 }, { "r10", REG_R10 }, { "r11", REG_R11 }, { "r12", REG_R12 },
        { "r13", REG_R13 }, { "r14", REG_R14 }, { "r15", REG_R15 }, { "eflags", REG_EFL } };
    for (const auto &r : kRegisters)
        writeField(w, r.name, (unsigned long long)context->uc_mcontext.gregs[r.index], true);
#elif defined(__aarch64__)
    writeField(w, "pc", context->uc_mcontext.pc, true);
    writeField(w, "sp", context->uc_mcontext.sp, true);
    char name[8] = "x";
    for (int i = 0; i < 31; ++i) {
        formatDecimal(name + 1, sizeof name - 1, i);
        writeField(w, name, context->uc_mcontext.regs[i], true);
    }
#else
    (void)w;
    (void)context;
#endif
}

unsigned long long windowsCode(int signalNumber)
{
    switch (signalNumber) {
    case SIGSEGV:
        return 0xc0000005; // access violation
    case SIGBUS:
        return 0xc0000006; // in-page error
    case SIGILL:
        return 0xc000001d; // illegal instruction
    case SIGFPE:
        return 0xc0000094; // integer divide by zero
    case SIGABRT:
        return 0xc0000409; // fail-fast / abort
    default:
        return 0xe0000000ULL | (unsigned)signalNumber;
    }
}

void writeDump(int signalNumber, const siginfo_t *info, const ucontext_t *context, unsigned long long pc)
{
    const int fd = open(g_dumpPath, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0)
        return;
    const Writer w { fd };
    w.text("KAVOLI-CRASH 1\n");
    writeField(w, "signal", (unsigned long long)signalNumber, false);
    w.text("code: ");
    w.text(g_codeText);
    w.text("\n");
    writeField(w, "address", pc, true);
    writeField(w, "fault_address", (unsigned long long)(uintptr_t)info->si_addr, true);
    writeField(w, "si_code", (unsigned long long)(long long)info->si_code, false);
    writeField(w, "pid", (unsigned long long)getpid(), false);
    writeField(w, "tid", (unsigned long long)syscall(SYS_gettid), false);
    w.text("registers:\n");
    writeRegisters(w, context);
    w.text("backtrace:\n");
    void *frames[64];
    const int count = backtrace(frames, 64);
    backtrace_symbols_fd(frames, count, fd);
    w.text("end\n");
    close(fd);
}

// A raw clone skips the C library's fork handlers, which could wait on a lock the crashed thread holds.
void startReportProcess()
{
    if (!g_program[0])
        return;
    const long pid = syscall(SYS_clone, SIGCHLD, 0, 0, 0, 0);
    if (pid != 0)
        return;
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    execve(g_program, g_argv, environ);
    _exit(127);
}

void onFatalSignal(int signalNumber, siginfo_t *info, void *rawContext)
{
    if (!g_handling) {
        g_handling = 1;
        const auto *context = static_cast<const ucontext_t *>(rawContext);
        const unsigned long long pc = instructionPointer(context);
        formatHex(g_codeText, sizeof g_codeText, windowsCode(signalNumber));
        formatHex(g_addressText, sizeof g_addressText, pc);
        writeDump(signalNumber, info, context, pc);
        startReportProcess();
    }
    // End the process the way the signal would have without us.
    struct sigaction fallback = {};
    fallback.sa_handler = SIG_DFL;
    sigaction(signalNumber, &fallback, nullptr);
    sigset_t only;
    sigemptyset(&only);
    sigaddset(&only, signalNumber);
    sigprocmask(SIG_UNBLOCK, &only, nullptr);
    raise(signalNumber);
    _exit(128 + signalNumber);
}

bool copyText(char *out, size_t size, const QByteArray &text)
{
    if (size_t(text.size()) >= size)
        return false;
    memcpy(out, text.constData(), size_t(text.size()));
    out[text.size()] = '\0';
    return true;
}

} // namespace

QString crashErrorCode(int signalNumber)
{
    return QString::number(windowsCode(signalNumber), 16);
}

bool installCrashHandler(const CrashHandlerSetup &setup)
{
    if (size_t(setup.reportArgs.size()) > kMaxArgs - 1)
        return false;
    if (!copyText(g_dumpPath, sizeof g_dumpPath, QFile::encodeName(setup.dumpPath))
        || !copyText(g_program, sizeof g_program, QFile::encodeName(setup.reportProgram)))
        return false;
    delete g_argStorage;
    g_argStorage = new std::vector<QByteArray>;
    g_argStorage->push_back(QFile::encodeName(setup.reportProgram));
    for (const QString &arg : setup.reportArgs)
        g_argStorage->push_back(arg.toLocal8Bit());
    size_t i = 0;
    for (QByteArray &arg : *g_argStorage)
        g_argv[i++] = arg.data();
    g_argv[i++] = g_codeText;
    g_argv[i++] = g_addressText;
    g_argv[i] = nullptr;

    // The first backtrace() loads its unwinder with malloc; do it now, not inside the handler.
    void *frames[2];
    backtrace(frames, 2);

    // Own stack for the handler, so a stack overflow still gets reported.
    static char *altStack = new char[kAltStackSize];
    stack_t stack = {};
    stack.ss_sp = altStack;
    stack.ss_size = kAltStackSize;
    sigaltstack(&stack, nullptr);

    struct sigaction action = {};
    action.sa_sigaction = onFatalSignal;
    action.sa_flags = SA_SIGINFO | SA_ONSTACK;
    sigemptyset(&action.sa_mask);
    for (int s : kFatalSignals) {
        if (sigaction(s, &action, nullptr) != 0)
            return false;
    }
    return true;
}

} // namespace platform
