// File-system services on POSIX.
#include "platform/io/FileSystem.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/io/InOutError.h"

namespace tessoval {

bool FileExists(const std::string& path)
{
    // stat follows symbolic links, so a dangling link counts as missing, while a directory counts
    // as existing.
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
    // Anything but a regular file, a directory included, is reported as EACCES. The errno of fstat
    // is kept here because close may change it.
    const int error = ::fstat(fd, &info) != 0 ? errno : !S_ISREG(info.st_mode) ? EACCES : 0;
    if (error != 0) {
        ::close(fd);
        throw InOutError::fromErrno(error);
    }
    // Non-blocking mode served only the open, so it is taken off again before the caller, who must
    // close the descriptor, gets it.
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags >= 0)
        ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    return fd;
}

std::int64_t FileSizeOf(const std::string& path)
{
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        throw InOutError::fromErrno(errno);
    struct stat info;
    int failed = ::fstat(fd, &info);
    int error = errno;
    ::close(fd);
    if (failed != 0)
        throw InOutError::fromErrno(error);
    // A directory opens read-only without an error, so it has to be refused here.
    if (S_ISDIR(info.st_mode))
        throw InOutError::fromErrno(EISDIR);
    return static_cast<std::int64_t>(info.st_size);
}

namespace {

// Where the extension's dot stands, or npos for a name without one.
std::size_t ExtensionDot(const std::string& name)
{
    // Looking for a slash as well keeps a folder's dot from counting: "a.b/c" stops at the slash
    // and has no extension, while "a.tar.gz" gives the last dot.
    std::size_t dot = name.find_last_of("./");
    return dot == std::string::npos || name[dot] != '.' ? std::string::npos : dot;
}

}  // namespace

// The extension brings its own dot: "a.txt" with ".bak" gives "a.bak", and an empty extension
// strips the old one.
std::string ChangeFileExt(const std::string& name, const std::string& extension)
{
    std::size_t dot = ExtensionDot(name);
    return dot == std::string::npos ? name + extension : name.substr(0, dot) + extension;
}

// Returned without the dot, so "a" and "a." both give an empty string.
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
    // Parents are made first, the recursion ending at an existing folder, "." or "/".
    if (parent != path && parent != "." && parent != "/")
        MakeDirectories(parent);
    // EEXIST is accepted because the folder may have appeared since the stat. It also covers
    // "a/b/", whose parent "a/b" has just been made.
    if (::mkdir(path.c_str(), 0777) != 0 && errno != EEXIST)
        throw InOutError::fromErrno(errno);
}

ReplacingFile::ReplacingFile(std::string target) : target_(std::move(target))
{
    // A hidden name beside the target: ".name.XXXXXX" in the same folder.
    const std::size_t slash = target_.find_last_of('/');
    const std::size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
    // The same folder means the same file system, which rename and link in commit need.
    std::string pattern = target_.substr(0, nameStart) + "." + target_.substr(nameStart) + ".XXXXXX";
    int fd = ::mkstemp(pattern.data());
    if (fd < 0)
        // A missing folder is what ENOENT means here.
        throw InOutError::fromErrno(errno == ENOENT ? ENOTDIR : errno);
    // mkstemp makes the file private; give it the permissions a newly created file would get.
    mode_t mask = ::umask(0);
    ::umask(mask);
    ::fchmod(fd, 0666 & ~mask);
    // mkstemp has put the real name in place of the X's.
    temporary_ = pattern;
    file_.emplace(TextFile::forDescriptor(fd, true));
}

ReplacingFile::~ReplacingFile()
{
    if (!committed_) {
        // The file is let go before its name is removed; a commit that threw ends here too.
        file_.reset();
        ::unlink(temporary_.c_str());
    }
}

void ReplacingFile::commit(bool replaceExisting)
{
    file_->close();
    if (replaceExisting) {
        // rename swaps the target in one step, so other processes see either the old file or the
        // new one.
        if (::rename(temporary_.c_str(), target_.c_str()) != 0)
            throw InOutError::fromErrno(errno);
    } else {
        // link() refuses an existing target, so a file that appeared meanwhile is not overwritten either.
        if (::link(temporary_.c_str(), target_.c_str()) != 0) {
            if (errno == EEXIST)
                throw InOutError("File exists", EEXIST);
            throw InOutError::fromErrno(errno);
        }
        ::unlink(temporary_.c_str());
    }
    // Set only once the target is in place, since the destructor would otherwise unlink the
    // temporary name.
    committed_ = true;
}

}  // namespace tessoval
