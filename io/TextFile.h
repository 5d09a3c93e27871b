// Checked text files: every operation either succeeds or throws InOutError with the standard text.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "io/OutputSink.h"

namespace tessoval {

class TextFile final : public OutputSink {
public:
    // Creates the file, or truncates an existing one, for writing. An existing device or FIFO is written into;
    // a FIFO that no one reads is refused with "File access denied" instead of waited on.
    static TextFile createOrTruncate(const std::string& path);
    // Opens an existing regular file for reading (anything else is "File access denied").
    static TextFile openForReading(const std::string& path);
    // Writes to an already open descriptor (standard output); `owned` decides whether close() closes it.
    static TextFile forDescriptor(int fd, bool owned);

    TextFile(TextFile&& other) noexcept;
    TextFile& operator=(TextFile&&) = delete;
    // Writes out what is still buffered and closes, ignoring failures: a handler that failed half-way leaves
    // what it wrote so far in the file.
    ~TextFile() override;

    // Writes out what is buffered and closes; a failure of either throws.
    void close();

    // The descriptor written to, -1 once closed.
    int descriptor() const { return fd_; }

    void writeInteger(long long value);
    void writeLineEnd() { write("\r\n"); }

    // Reading. Reading at the end of the file throws "Read beyond end of file".
    // Moves to the start of the next line.
    void skipLine();
    // Reads one character, line ends included.
    char readChar();
    // Reads characters until a blank has been read; the blank is consumed too.
    void skipToBlank();
    // Skips blanks, tabs and line ends, then converts the characters up to the next blank, tab, line end or end
    // of file as a decimal 32-bit integer with optional sign ("Invalid numeric input" otherwise). The character
    // that ends the number stays in the stream.
    std::int32_t readInteger();

protected:
    void drain(const char* data, std::size_t size) override;

private:
    TextFile(int fd, bool owned, std::size_t capacity);
    bool fill();
    int peek();
    int get();

    int fd_;
    bool owned_;
    std::unique_ptr<char[]> input_;
    std::size_t inputPos_ = 0;
    std::size_t inputEnd_ = 0;
    bool atEnd_ = false;
};

}  // namespace tessoval
