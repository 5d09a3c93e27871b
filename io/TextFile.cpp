// Checked text files on POSIX descriptors, buffered in both directions.
#include "io/TextFile.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <fcntl.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include "io/FileSystem.h"
#include "io/InOutError.h"

namespace tessoval {
namespace {

constexpr std::size_t kWriteBuffer = 1 << 20;
constexpr std::size_t kReadBuffer = 1 << 16;
// Write calls of at most 256 KiB: the kernel throttles larger ones while it writes back other dirty pages.
constexpr std::size_t kLongestWrite = std::size_t{256} << 10;

bool isTokenEnd(int c)
{
    return c < 0 || c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// Why a write of `size` bytes failed. FAT through FUSE answers a write its volume has no room for with EPERM: where
// the volume, asked afterwards, has less room than the write, it is full, whatever the error said.
int WriteError(int fd, int error, std::size_t size)
{
    struct statvfs volume {};
    if (error == EPERM && ::fstatvfs(fd, &volume) == 0 &&
        static_cast<unsigned long long>(volume.f_bavail) * volume.f_frsize < size)
        return ENOSPC;
    return error;
}

}  // namespace

TextFile::TextFile(int fd, bool owned, std::size_t capacity)
    : OutputSink(capacity), fd_(fd), owned_(owned) {}

TextFile::TextFile(TextFile&& other) noexcept
    : OutputSink(std::move(other)),
      fd_(other.fd_),
      owned_(other.owned_),
      input_(std::move(other.input_)),
      inputPos_(other.inputPos_),
      inputEnd_(other.inputEnd_),
      atEnd_(other.atEnd_)
{
    other.fd_ = -1;
}

TextFile TextFile::createOrTruncate(const std::string& path)
{
    // Without O_NONBLOCK, opening a FIFO waits for a reader that may never come.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0666);
    if (fd < 0)
        throw InOutError::fromErrno(errno == ENXIO ? EACCES : errno);
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return TextFile(fd, true, kWriteBuffer);
}

TextFile TextFile::openForReading(const std::string& path)
{
    TextFile file(OpenRegularFileForReading(path), true, 1);
    file.input_.reset(new char[kReadBuffer]);
    return file;
}

TextFile TextFile::forDescriptor(int fd, bool owned)
{
    return TextFile(fd, owned, kWriteBuffer);
}

TextFile::~TextFile()
{
    if (fd_ < 0)
        return;
    try {
        flush();
    } catch (const InOutError&) {
    }
    if (owned_)
        ::close(fd_);
}

void TextFile::close()
{
    if (fd_ < 0)
        return;
    try {
        flush();
    } catch (...) {
        if (owned_)
            ::close(fd_);
        fd_ = -1;
        throw;
    }
    int fd = fd_;
    fd_ = -1;
    if (owned_ && ::close(fd) != 0 && errno != EINTR)
        throw InOutError::fromErrno(errno);
}

void TextFile::drain(const char* data, std::size_t size)
{
    if (fd_ < 0)
        throw InOutError::fromErrno(EBADF);
    while (size > 0) {
        ssize_t written = ::write(fd_, data, std::min(size, kLongestWrite));
        if (written < 0) {
            if (errno == EINTR)
                continue;
            throw InOutError::fromErrno(WriteError(fd_, errno, size));
        }
        if (written == 0)
            throw InOutError::fromErrno(ENOSPC);
        data += written;
        size -= static_cast<std::size_t>(written);
    }
}

void TextFile::writeInteger(long long value)
{
    char* out = reserve(24);
    commit(static_cast<std::size_t>(std::to_chars(out, out + 24, value).ptr - out));
}

bool TextFile::fill()
{
    if (atEnd_ || fd_ < 0 || !input_)
        return false;
    for (;;) {
        ssize_t got = ::read(fd_, input_.get(), kReadBuffer);
        if (got < 0) {
            if (errno == EINTR)
                continue;
            throw InOutError::fromErrno(errno);
        }
        if (got == 0) {
            atEnd_ = true;
            return false;
        }
        inputPos_ = 0;
        inputEnd_ = static_cast<std::size_t>(got);
        return true;
    }
}

int TextFile::peek()
{
    if (inputPos_ == inputEnd_ && !fill())
        return -1;
    return static_cast<unsigned char>(input_[inputPos_]);
}

int TextFile::get()
{
    int c = peek();
    if (c >= 0)
        ++inputPos_;
    return c;
}

void TextFile::skipLine()
{
    if (peek() < 0)
        throw InOutError::readBeyondEndOfFile();
    for (int c = get(); c >= 0 && c != '\n'; c = get()) {
    }
}

char TextFile::readChar()
{
    int c = get();
    if (c < 0)
        throw InOutError::readBeyondEndOfFile();
    return static_cast<char>(c);
}

void TextFile::skipToBlank()
{
    while (readChar() != ' ') {
    }
}

std::int32_t TextFile::readInteger()
{
    int c = peek();
    while (c >= 0 && isTokenEnd(c)) {
        get();
        c = peek();
    }
    if (c < 0)
        throw InOutError::readBeyondEndOfFile();

    bool negative = false;
    bool valid = true;
    bool anyDigit = false;
    long long value = 0;
    if (c == '+' || c == '-') {
        negative = c == '-';
        get();
        c = peek();
    }
    // The whole token is consumed even when it is not a number, so that a file of one endless token still ends.
    while (!isTokenEnd(c)) {
        get();
        if (c >= '0' && c <= '9') {
            anyDigit = true;
            if (value <= 2147483648LL)
                value = value * 10 + (c - '0');
        } else {
            valid = false;
        }
        c = peek();
    }
    if (negative)
        value = -value;
    if (!valid || !anyDigit || value > 2147483647LL || value < -2147483648LL)
        throw InOutError::invalidNumericInput();
    return static_cast<std::int32_t>(value);
}

}  // namespace tessoval
