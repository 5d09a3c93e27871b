// File-system services on POSIX.
#include "io/FileSystem.h"

#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <filesystem>
#include <pthread.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "io/InOutError.h"

namespace tessoval {

bool FileExists(const std::string& path)
{
    struct stat info;
    return !path.empty() && ::stat(path.c_str(), &info) == 0;
}

int OpenRegularFileForReading(const std::string& path)
{
    // Without O_NONBLOCK, opening a FIFO waits for a writer.
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0)
        throw InOutError::fromErrno(errno);
    struct stat info;
    const int error = ::fstat(fd, &info) != 0 ? errno : !S_ISREG(info.st_mode) ? EACCES : 0;
    if (error != 0) {
        ::close(fd);
        throw InOutError::fromErrno(error);
    }
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags >= 0)
        ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    return fd;
}

std::int64_t FileSizeOf(const std::string& path)
{
    // O_NONBLOCK: a FIFO that no one writes to is measured, not waited on.
    int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        throw InOutError::fromErrno(errno);
    struct stat info;
    int failed = ::fstat(fd, &info);
    int error = errno;
    ::close(fd);
    if (failed != 0)
        throw InOutError::fromErrno(error);
    if (S_ISDIR(info.st_mode))
        throw InOutError::fromErrno(EISDIR);
    return static_cast<std::int64_t>(info.st_size);
}

namespace {

// Where the extension's dot stands, or npos for a name without one.
std::size_t ExtensionDot(const std::string& name)
{
    std::size_t dot = name.find_last_of("./");
    return dot == std::string::npos || name[dot] != '.' ? std::string::npos : dot;
}

}  // namespace

std::string ChangeFileExt(const std::string& name, const std::string& extension)
{
    std::size_t dot = ExtensionDot(name);
    return dot == std::string::npos ? name + extension : name.substr(0, dot) + extension;
}

std::string ExtensionOf(const std::string& name)
{
    std::size_t dot = ExtensionDot(name);
    return dot == std::string::npos ? std::string() : name.substr(dot + 1);
}

std::string DirectoryOf(const std::string& path)
{
    std::size_t slash = path.find_last_of('/');
    if (slash == std::string::npos)
        return ".";
    if (slash == 0)
        return "/";
    return path.substr(0, slash);
}

void MakeDirectories(const std::string& path)
{
    if (path.empty())
        return;
    struct stat info;
    if (::stat(path.c_str(), &info) == 0) {
        if (!S_ISDIR(info.st_mode))
            throw InOutError::fromErrno(ENOTDIR);
        return;
    }
    std::string parent = DirectoryOf(path);
    if (parent != path && parent != "." && parent != "/")
        MakeDirectories(parent);
    if (::mkdir(path.c_str(), 0777) != 0 && errno != EEXIST)
        throw InOutError::fromErrno(errno);
}

bool EntryExists(const std::string& path)
{
    struct stat info;
    return !path.empty() && ::lstat(path.c_str(), &info) == 0;
}

namespace {

bool SameInode(const struct stat& first, const struct stat& second)
{
    return first.st_dev == second.st_dev && first.st_ino == second.st_ino;
}

}  // namespace

bool SameFile(const std::string& first, const std::string& second)
{
    struct stat a;
    struct stat b;
    return ::stat(first.c_str(), &a) == 0 && ::stat(second.c_str(), &b) == 0 && SameInode(a, b);
}

bool SameFile(int fd, const std::string& name)
{
    struct stat a;
    struct stat b;
    return ::fstat(fd, &a) == 0 && ::stat(name.c_str(), &b) == 0 && SameInode(a, b);
}

FileIdentity IdentityOfOutput(const std::string& path)
{
    std::string end = path;
    try {
        end = FollowLinks(path);
    } catch (const InOutError&) {
        // A loop: the board's own write reports it.
    }
    const std::size_t slash = end.find_last_of('/');
    FileIdentity identity;
    identity.name = slash == std::string::npos ? end : end.substr(slash + 1);
    struct stat folder;
    if (!identity.name.empty() && identity.name != "." && identity.name != ".." &&
        ::stat(DirectoryOf(end).c_str(), &folder) == 0) {
        identity.device = folder.st_dev;
        identity.inode = folder.st_ino;
        return identity;
    }
    std::error_code error;
    identity.name = std::filesystem::absolute(path, error).lexically_normal().string();
    return identity;
}

void RefuseOverwritingPicture(const std::string& picture, const std::string& output)
{
    if (output == "-" ? SameFile(STDOUT_FILENO, picture) : SameFile(picture, output))
        throw InOutError("Same file as the picture", EEXIST);
}

std::string FollowLinks(const std::string& path)
{
    std::string name = path;
    // The kernel's own limit on links followed in one lookup.
    for (int hops = 0; hops < 40; ++hops) {
        struct stat info;
        if (::lstat(name.c_str(), &info) != 0 || !S_ISLNK(info.st_mode))
            return name;
        std::string link(PATH_MAX, '\0');
        const ssize_t length = ::readlink(name.c_str(), link.data(), link.size());
        if (length < 0)
            throw InOutError::fromErrno(errno);
        link.resize(static_cast<std::size_t>(length));
        name = link.starts_with('/') || name.find('/') == std::string::npos ? link : DirectoryOf(name) + "/" + link;
    }
    throw InOutError::fromErrno(ELOOP);
}

namespace {

// Names of temporary files the signal handler removes: a slot is armed only once its path is written whole.
constexpr int kPendingSlots = 8;
enum : int { kSlotFree, kSlotFilling, kSlotArmed };
struct PendingName {
    std::atomic<int> state{kSlotFree};
    char path[PATH_MAX];
};
PendingName g_pending[kPendingSlots];

int ArmPending(const std::string& path)
{
    if (path.size() >= PATH_MAX)
        return -1;
    for (int slot = 0; slot < kPendingSlots; ++slot) {
        int expected = kSlotFree;
        if (g_pending[slot].state.compare_exchange_strong(expected, kSlotFilling)) {
            std::memcpy(g_pending[slot].path, path.c_str(), path.size() + 1);
            g_pending[slot].state.store(kSlotArmed);
            return slot;
        }
    }
    return -1;
}

void DisarmPending(int& slot)
{
    if (slot >= 0)
        g_pending[slot].state.store(kSlotFree);
    slot = -1;
}

extern "C" void RemovePendingAndEnd(int signal)
{
    for (PendingName& pending : g_pending)
        if (pending.state.load() == kSlotArmed)
            ::unlink(pending.path);
    // The handler was reset to the default on entry, and the signal is not blocked: this ends the process.
    ::raise(signal);
}

// A short hidden name, so that a target name of the file system's full length still has room beside it.
std::string TemporaryNameIn(const std::string& folder, unsigned attempt)
{
    static std::atomic<unsigned> counter{0};
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    std::uint64_t seed = (static_cast<std::uint64_t>(::getpid()) << 32) ^ static_cast<std::uint64_t>(now.tv_nsec) ^
                         (static_cast<std::uint64_t>(counter++) << 20) ^ (attempt * 0x9E3779B97F4A7C15ull);
    static const char digits[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    std::string name = folder + "/.tessoval-";
    for (int i = 0; i < 8; ++i) {
        seed = seed * 6364136223846793005ull + 1442695040888963407ull;
        name += digits[(seed >> 33) % 36];
    }
    return name;
}

// Gives an unnamed file a name: through /proc/self/fd, which needs no privilege, else by the descriptor itself.
int LinkDescriptor(int fd, const std::string& name)
{
    const std::string self = "/proc/self/fd/" + std::to_string(fd);
    if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0)
        return 0;
    if (errno != ENOENT || ::access("/proc/self/fd", F_OK) == 0)
        return errno;
    return ::linkat(fd, "", AT_FDCWD, name.c_str(), AT_EMPTY_PATH) == 0 ? 0 : errno;
}

// SIGINT, SIGTERM and SIGHUP wait while it lives, so that their handler never finds a file between two names
// (nor removes a board just renamed over its reserved name).
class SignalsHeld {
public:
    SignalsHeld()
    {
        sigset_t held;
        sigemptyset(&held);
        for (int signal : {SIGINT, SIGTERM, SIGHUP})
            sigaddset(&held, signal);
        ::pthread_sigmask(SIG_BLOCK, &held, &previous_);
    }
    ~SignalsHeld() { ::pthread_sigmask(SIG_SETMASK, &previous_, nullptr); }
    SignalsHeld(const SignalsHeld&) = delete;
    SignalsHeld& operator=(const SignalsHeld&) = delete;

private:
    sigset_t previous_;
};

InOutError FileExistsError()
{
    return InOutError("File exists", EEXIST);
}

}  // namespace

void RemoveTemporaryFilesOnSignals()
{
    for (int signal : {SIGINT, SIGTERM, SIGHUP}) {
        struct sigaction previous {};
        if (::sigaction(signal, nullptr, &previous) != 0 || previous.sa_handler == SIG_IGN)
            continue;
        struct sigaction action {};
        action.sa_handler = RemovePendingAndEnd;
        action.sa_flags = SA_RESETHAND | SA_NODEFER;
        sigemptyset(&action.sa_mask);
        ::sigaction(signal, &action, nullptr);
    }
}

void RefuseNotRegular(const std::string& path)
{
    struct stat info;
    if (::stat(path.c_str(), &info) == 0 && !S_ISREG(info.st_mode))
        throw InOutError::fromErrno(EACCES);
}

void RenameAside(const std::string& path, const std::string& suffix)
{
    const std::string real = FollowLinks(path);
    if (::rename(real.c_str(), (real + suffix).c_str()) != 0 && errno != ENOENT)
        throw InOutError::fromErrno(errno);
}

FileLock::FileLock(const std::string& path, int patienceMilliseconds)
{
    fd_ = ::open(path.c_str(), O_RDWR | O_CREAT | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0666);
    if (fd_ < 0)
        return;
    constexpr int kStepMilliseconds = 10;
    for (int waited = 0;; waited += kStepMilliseconds) {
        if (::flock(fd_, LOCK_EX | LOCK_NB) == 0) {
            held_ = true;
            return;
        }
        if ((errno != EWOULDBLOCK && errno != EINTR) || waited >= patienceMilliseconds)
            return;
        const timespec step{0, kStepMilliseconds * 1000000L};
        ::nanosleep(&step, nullptr);
    }
}

FileLock::~FileLock()
{
    // Closing the descriptor releases the lock.
    if (fd_ >= 0)
        ::close(fd_);
}

ReplacingFile::ReplacingFile(std::string target, bool replaceExisting) : replaceExisting_(replaceExisting)
{
    struct stat info;
    target_ = FollowLinks(target);
    if (!replaceExisting && ::stat(target_.c_str(), &info) == 0)
        throw FileExistsError();

    mode_t mode = 0666;
    if (::stat(target_.c_str(), &info) == 0) {
        if (S_ISDIR(info.st_mode))
            throw InOutError::fromErrno(EISDIR);
        if (!S_ISREG(info.st_mode)) {
            // A device or FIFO cannot be replaced: the bytes go into it. A FIFO is not waited on.
            fd_ = ::open(target_.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
            if (fd_ < 0)
                throw InOutError::fromErrno(errno == ENXIO ? EACCES : errno);
            ::fcntl(fd_, F_SETFL, ::fcntl(fd_, F_GETFL) & ~O_NONBLOCK);
            inPlace_ = true;
            file_.emplace(TextFile::forDescriptor(fd_, false));
            return;
        }
        existed_ = true;
        mode = (info.st_mode & 0777) | S_IRUSR | S_IWUSR;
    } else if (errno != ENOENT) {
        throw InOutError::fromErrno(errno);
    }

    const std::string folder = DirectoryOf(target_);
    fd_ = ::open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, mode);
    if (fd_ >= 0) {
        unnamed_ = true;
    } else if (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL) {
        openNamedTemporary(mode);
    } else {
        // A missing folder is what ENOENT means here.
        throw InOutError::fromErrno(errno == ENOENT ? ENOTDIR : errno);
    }
    try {
        if (!replaceExisting && !unnamed_ && !canRefuseAtCommit())
            reserveTarget(mode);
        if (existed_) {
            // Only the owner or root may hand the file on; a replaced file then keeps who owns it.
            if (::fchown(fd_, info.st_uid, info.st_gid) != 0) {
            }
            ::fchmod(fd_, mode);
        }
        // The descriptor stays ours, so that closing file() early still leaves it to be named on commit.
        file_.emplace(TextFile::forDescriptor(fd_, false));
    } catch (...) {
        abandon();
        throw;
    }
}

bool ReplacingFile::canRefuseAtCommit()
{
    // Tried on the temporary file under a second hidden name, gone again before the work starts.
    const std::string folder = DirectoryOf(target_);
    for (unsigned attempt = 0; attempt < 100; ++attempt) {
        const std::string probe = TemporaryNameIn(folder, attempt);
        if (::link(temporary_.c_str(), probe.c_str()) == 0) {
            ::unlink(probe.c_str());
            return true;
        }
        if (errno == EEXIST)
            continue;
        const SignalsHeld held;
        if (::renameat2(AT_FDCWD, temporary_.c_str(), AT_FDCWD, probe.c_str(), RENAME_NOREPLACE) == 0) {
            if (::rename(probe.c_str(), temporary_.c_str()) != 0) {
                const int error = errno;
                ::unlink(probe.c_str());
                throw InOutError::fromErrno(error);
            }
            return true;
        }
        if (errno != EEXIST)
            return false;
    }
    throw FileExistsError();
}

void ReplacingFile::reserveTarget(mode_t mode)
{
    // Held until the name is armed for the signal handler, which must never remove a name someone else made.
    const SignalsHeld held;
    const int fd = ::open(target_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOCTTY | O_CLOEXEC, mode);
    if (fd < 0) {
        if (errno == EEXIST)
            throw FileExistsError();
        throw InOutError::fromErrno(errno == ENOENT ? ENOTDIR : errno);
    }
    ::close(fd);
    reserved_ = true;
    reservationSlot_ = ArmPending(target_);
}

bool ReplacingFile::reservationUntouched() const
{
    // Inode numbers through FUSE need not last while a file is not looked at: an empty regular file is ours.
    struct stat info;
    return ::lstat(target_.c_str(), &info) == 0 && S_ISREG(info.st_mode) && info.st_size == 0;
}

void ReplacingFile::openNamedTemporary(mode_t mode)
{
    const std::string folder = DirectoryOf(target_);
    for (unsigned attempt = 0; attempt < 100; ++attempt) {
        std::string name = TemporaryNameIn(folder, attempt);
        fd_ = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
        if (fd_ >= 0) {
            // Armed only once it is ours: the handler must never remove a name someone else made.
            pendingSlot_ = ArmPending(name);
            temporary_ = std::move(name);
            return;
        }
        const int error = errno;
        if (error != EEXIST)
            throw InOutError::fromErrno(error == ENOENT ? ENOTDIR : error);
    }
    throw FileExistsError();
}

void ReplacingFile::nameTemporaryBeside()
{
    const std::string folder = DirectoryOf(target_);
    for (unsigned attempt = 0; attempt < 100; ++attempt) {
        std::string name = TemporaryNameIn(folder, attempt);
        const int error = LinkDescriptor(fd_, name);
        if (error == 0) {
            pendingSlot_ = ArmPending(name);
            temporary_ = std::move(name);
            return;
        }
        if (error != EEXIST)
            throw InOutError::fromErrno(error);
    }
    throw FileExistsError();
}

ReplacingFile::~ReplacingFile()
{
    abandon();
}

void ReplacingFile::abandon() noexcept
{
    file_.reset();
    if (fd_ >= 0)
        ::close(fd_);
    fd_ = -1;
    if (!committed_ && !temporary_.empty())
        ::unlink(temporary_.c_str());
    DisarmPending(pendingSlot_);
    if (!committed_ && reserved_ && reservationUntouched())
        ::unlink(target_.c_str());
    reserved_ = false;
    DisarmPending(reservationSlot_);
}

void ReplacingFile::closeDescriptor()
{
    const int fd = fd_;
    fd_ = -1;
    if (::close(fd) != 0 && errno != EINTR)
        throw InOutError::fromErrno(errno);
}

void ReplacingFile::commit(bool replaceExisting)
{
    const bool replace = replaceExisting && replaceExisting_;
    file_->close();
    if (inPlace_) {
        committed_ = true;
        closeDescriptor();
        return;
    }
    if (unnamed_) {
        if (!existed_ || !replace) {
            // linkat never replaces: a name that exists by now is refused, or replaced below.
            const int error = LinkDescriptor(fd_, target_);
            if (error == 0) {
                committed_ = true;
                closeDescriptor();
                return;
            }
            if (error != EEXIST)
                throw InOutError::fromErrno(error);
            if (!replace)
                throw FileExistsError();
        }
        nameTemporaryBeside();
    }
    closeDescriptor();
    moveIntoPlace(replace);
    committed_ = true;
    temporary_.clear();
    DisarmPending(pendingSlot_);
}

void ReplacingFile::moveIntoPlace(bool replaceExisting)
{
    if (reserved_) {
        // Someone who wrote into the reserved name meanwhile keeps what they wrote.
        if (!reservationUntouched())
            throw FileExistsError();
        const SignalsHeld held;
        DisarmPending(reservationSlot_);
        if (::rename(temporary_.c_str(), target_.c_str()) != 0) {
            const int error = errno;
            reservationSlot_ = ArmPending(target_);
            throw InOutError::fromErrno(error);
        }
        DisarmPending(pendingSlot_);
        reserved_ = false;
        return;
    }
    if (replaceExisting) {
        if (::rename(temporary_.c_str(), target_.c_str()) != 0)
            throw InOutError::fromErrno(errno);
        return;
    }
    if (::renameat2(AT_FDCWD, temporary_.c_str(), AT_FDCWD, target_.c_str(), RENAME_NOREPLACE) == 0)
        return;
    if (errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP) {
        if (errno == EEXIST)
            throw FileExistsError();
        throw InOutError::fromErrno(errno);
    }
    // Without RENAME_NOREPLACE: link() refuses an existing target, so a file that appeared meanwhile stays.
    if (::link(temporary_.c_str(), target_.c_str()) != 0) {
        if (errno == EEXIST)
            throw FileExistsError();
        throw InOutError::fromErrno(errno);
    }
    ::unlink(temporary_.c_str());
}

}  // namespace tessoval
