// Maps operating-system error numbers onto the standard I/O error texts users see.
#include "io/InOutError.h"

#include <cerrno>
#include <cstring>

namespace tessoval {

std::string StandardIoText(int errnoValue)
{
    switch (errnoValue) {
    case ENOENT: return "File not found";
    case ENOTDIR: return "Path not found";
    case EMFILE: return "Too many open files";
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR: return "File access denied";
    case ENOSPC:
    case EDQUOT:
    case EFBIG: return "Disk full";
    default: return "I/O error " + std::to_string(errnoValue);
    }
}

InOutError InOutError::fromErrno(int errnoValue)
{
    return InOutError(StandardIoText(errnoValue), errnoValue);
}

std::string InOutError::withSystemWords() const
{
    std::string text = what();
    if (errnoValue_ > 0 && text == "I/O error " + std::to_string(errnoValue_))
        text += std::string(" (") + std::strerror(errnoValue_) + ")";
    return text;
}

InOutError InOutError::readBeyondEndOfFile()
{
    return InOutError("Read beyond end of file", kReadBeyondEnd);
}

InOutError InOutError::invalidNumericInput()
{
    return InOutError("Invalid numeric input");
}

}  // namespace tessoval
