// SPDX-License-Identifier: Apache-2.0
// SPDX-FileCopyrightText: 2026 Quarnel developers
// The POSIX side of the new file: mkstemp, fchown and fchmod, write, fsync, close,
// rename; and the signal handlers that remove the file when the process is interrupted
// before the rename.
#include "new_file.h"
#include "new_file_steps.h"

#include <array>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quarnel {
namespace {

// The one file being written, for the handlers: a handler may only use what is safe in a
// signal, so the name is a fixed buffer and the handler calls nothing but unlink, sigaction
// and raise. A process writes one such file at a time.
constexpr std::array kSignals{SIGINT, SIGTERM, SIGHUP};
char g_pending[4096];
volatile std::sig_atomic_t g_armed = 0;
struct sigaction g_previous[kSignals.size()];
bool g_installed[kSignals.size()] = {};

void RemovePendingAndDie(int signal) {
    if (g_armed) {
        unlink(g_pending);
        g_armed = 0;
    }
    // End as the signal would have ended the process without us.
    struct sigaction deflt {};
    deflt.sa_handler = SIG_DFL;
    sigemptyset(&deflt.sa_mask);
    sigaction(signal, &deflt, nullptr);
    raise(signal);
}

// Installs the handlers; the name is set later, with the signals blocked (SetPending).
void Arm() {
    g_armed = 0;
    for (std::size_t i = 0; i < kSignals.size(); ++i) {
        struct sigaction current {};
        sigaction(kSignals[i], nullptr, &current);
        if (current.sa_handler == SIG_IGN) {
            continue; // a signal the process ignores (nohup) stays ignored
        }
        struct sigaction handler {};
        handler.sa_handler = RemovePendingAndDie;
        sigemptyset(&handler.sa_mask);
        for (int s : kSignals) {
            sigaddset(&handler.sa_mask, s);
        }
        g_installed[i] = sigaction(kSignals[i], &handler, &g_previous[i]) == 0;
    }
}

// Blocks the signals for the moment between creating the file and naming it to the
// handlers, so that an interruption then is handled once the name is known.
class SignalsBlocked {
public:
    SignalsBlocked() {
        sigset_t set;
        sigemptyset(&set);
        for (int s : kSignals) {
            sigaddset(&set, s);
        }
        sigprocmask(SIG_BLOCK, &set, &m_previous);
    }
    ~SignalsBlocked() { sigprocmask(SIG_SETMASK, &m_previous, nullptr); }
    SignalsBlocked(const SignalsBlocked&) = delete;
    SignalsBlocked& operator=(const SignalsBlocked&) = delete;

private:
    sigset_t m_previous;
};

void SetPending(const std::string& path) {
    if (path.size() < sizeof g_pending) { // a longer name is removed on failure, not on a signal
        std::memcpy(g_pending, path.c_str(), path.size() + 1);
        g_armed = 1;
    }
}

void Disarm() {
    for (std::size_t i = 0; i < kSignals.size(); ++i) {
        if (g_installed[i]) {
            sigaction(kSignals[i], &g_previous[i], nullptr);
            g_installed[i] = false;
        }
    }
    g_armed = 0;
}

} // namespace

NewFile::~NewFile() {
    Discard();
}

void NewFile::Discard() {
    if (m_fd >= 0) {
        close(m_fd);
        m_fd = -1;
    }
    if (!m_path.empty()) {
        unlink(m_path.c_str());
        m_path.clear();
        Disarm();
    }
}

NewFileResult NewFile::Create(const std::filesystem::path& folder, const std::string& prefix,
                              const std::filesystem::path* like, int* error) {
    Discard();
    std::string pattern = (folder / (prefix + "XXXXXX")).string();
    Arm();
    {
        const SignalsBlocked blocked;
        // mkstemp creates the file exclusively (never through a planted link), mode 0600.
        m_fd = mkstemp(pattern.data());
        if (m_fd < 0) {
            *error = errno;
            Disarm();
            return NewFileResult::CannotCreate;
        }
        SetPending(pattern);
        m_path = pattern;
    }
    auto discard = [&](int err) {
        Discard();
        *error = err;
        return NewFileResult::CannotWrite;
    };
    struct stat old {};
    if (like && stat(like->c_str(), &old) == 0) {
        // The owner first: changing it may clear bits that the mode then sets. A process
        // that may not give the file away keeps its own, as any editor's save does.
        if (fchown(m_fd, old.st_uid, old.st_gid) != 0) {
            const int groupOnly = fchown(m_fd, static_cast<uid_t>(-1), old.st_gid); // a group of ours, at least
            static_cast<void>(groupOnly);
        }
        if (fchmod(m_fd, old.st_mode & 0777) != 0) {
            return discard(errno);
        }
    } else {
        // The mode any new file would get.
        const mode_t mask = umask(0);
        umask(mask);
        if (fchmod(m_fd, 0666 & ~mask) != 0) {
            return discard(errno);
        }
    }
    return NewFileResult::Written;
}

namespace new_file_steps {

long WriteSome(int fd, const std::uint8_t* bytes, std::size_t size) {
    for (;;) {
        const ssize_t n = write(fd, bytes, size);
        if (n >= 0 || errno != EINTR) {
            return static_cast<long>(n);
        }
    }
}

int SyncFile(int fd) {
    return fsync(fd);
}

int CloseFile(int fd) {
    return close(fd);
}

int RenameOver(const std::filesystem::path& from, const std::filesystem::path& to) {
    return std::rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
}

void Renamed() {
    Disarm();
}

} // namespace new_file_steps

} // namespace quarnel
