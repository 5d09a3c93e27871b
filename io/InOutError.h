// The I/O error every checked file operation throws, carrying the platform's standard message texts.
#pragma once

#include <stdexcept>
#include <string>

namespace tessoval {

class InOutError : public std::runtime_error {
public:
    // A failure with the text mapped from an errno value ("Disk full", "File not found", "I/O error 5", ...).
    static InOutError fromErrno(int errnoValue);
    static InOutError readBeyondEndOfFile();
    static InOutError invalidNumericInput();

    explicit InOutError(const std::string& text, int errnoValue = 0)
        : std::runtime_error(text), errnoValue_(errnoValue) {}

    // The text, and where it is a bare "I/O error N", the system's words for N after it:
    // "I/O error 40 (Too many levels of symbolic links)". The converter shows this; the desktop program what().
    std::string withSystemWords() const;

    // The errno behind the failure, 0 for the reader's own errors.
    int errnoValue() const noexcept { return errnoValue_; }
    bool isReadBeyondEnd() const noexcept { return errnoValue_ == kReadBeyondEnd; }

    // Stands in for an errno on reading past the end of a file.
    static constexpr int kReadBeyondEnd = -1;

private:
    int errnoValue_;
};

// The standard text for an errno value.
std::string StandardIoText(int errnoValue);

}  // namespace tessoval
