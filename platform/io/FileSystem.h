// File-system services: existence test, file size, extension replacement, and files replaced in one step.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "platform/io/TextFile.h"

namespace tessoval {

// Whether a directory entry of that name exists (looked up, not opened); folders count too.
bool FileExists(const std::string& path);

// Opens a regular file for reading and returns its descriptor (the caller closes it). A FIFO, device or folder
// of that name is refused at once with "File access denied", never waited on.
int OpenRegularFileForReading(const std::string& path);

// Opens the file as raw bytes and returns its size in bytes.
std::int64_t FileSizeOf(const std::string& path);

// Replaces the extension (from the last dot after the last '/') by `extension` (which brings its own dot);
// a name without one gets `extension` appended.
std::string ChangeFileExt(const std::string& name, const std::string& extension);
// The extension by the same rule, without its dot; empty for a name without one.
std::string ExtensionOf(const std::string& name);

// The folder part of a path ("." for a bare name).
std::string DirectoryOf(const std::string& path);

// Creates the folder and its parents where they are missing.
void MakeDirectories(const std::string& path);

// A file written under a temporary name in the target's folder and renamed over the target only on commit, so
// that a failure leaves the target as it was. An uncommitted temporary file is removed.
class ReplacingFile {
public:
    explicit ReplacingFile(std::string target);
    ReplacingFile(const ReplacingFile&) = delete;
    ReplacingFile& operator=(const ReplacingFile&) = delete;
    ~ReplacingFile();

    TextFile& file() { return *file_; }
    const std::string& temporaryPath() const { return temporary_; }

    // Closes the file and moves it to the target. With replaceExisting false an existing target is left alone
    // and "File exists" is thrown.
    void commit(bool replaceExisting = true);

private:
    std::string target_;
    std::string temporary_;
    std::optional<TextFile> file_;
    bool committed_ = false;
};

}  // namespace tessoval
