// File-system services: existence test, file size, extension replacement, and files replaced in one step.
#pragma once

#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <sys/types.h>

#include "io/TextFile.h"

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

// Whether a directory entry of that name exists, not following a symbolic link (a dangling link counts).
bool EntryExists(const std::string& path);

// Whether both names lead to one file (the same device and inode, links followed); false when either is missing.
bool SameFile(const std::string& first, const std::string& second);
// The same for an open descriptor and a name.
bool SameFile(int fd, const std::string& name);

// Which file a board written to `path` becomes: the folder its name ends in once links are followed, by device
// and inode, and the name in that folder. Two names of one identity are one file, whatever their text
// ("a.Pcb", "here/a.Pcb" with here -> .). Where the folder cannot be looked up, device and inode are 0 and
// the name is the path made absolute and normal.
struct FileIdentity {
    dev_t device = 0;
    ino_t inode = 0;
    std::string name;
    auto operator<=>(const FileIdentity&) const = default;
};
FileIdentity IdentityOfOutput(const std::string& path);

// Throws "Same file as the picture" when writing the board to `output` (a name, or standard output for "-")
// would overwrite the picture it is made from.
void RefuseOverwritingPicture(const std::string& picture, const std::string& output);

// The name a symbolic link chain ends at (relative links taken from the folder holding them); the name itself
// when it is no link. A chain that loops throws.
std::string FollowLinks(const std::string& path);

// Throws "File access denied" when the name leads to something other than a regular file (a folder, device,
// FIFO, socket); nothing for a regular file or a missing one.
void RefuseNotRegular(const std::string& path);

// Renames the file a name leads to (links followed) to that name plus `suffix`, replacing an older one; nothing
// for a missing file.
void RenameAside(const std::string& path, const std::string& suffix);

// An exclusive flock on a lock file (made when missing, never renamed or removed), held while the object lives.
// Another holder is waited on for at most `patience`; after it, or where the lock file cannot be opened, nothing
// is held and the caller goes on without it.
class FileLock {
public:
    FileLock(const std::string& path, int patienceMilliseconds);
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;
    ~FileLock();
    bool held() const { return held_; }

private:
    int fd_ = -1;
    bool held_ = false;
};

// A file that replaces its target only when written whole, wherever the target's name points:
// - a symbolic link's target is replaced and the link kept;
// - an existing device, or a FIFO with a reader, is written into directly (a FIFO without a reader and a folder
//   are refused with "File access denied");
// - an existing regular file is replaced by one with its mode (plus owner read and write) and, where allowed,
//   its owner; a new file gets the usual mode for new files.
// The bytes go into an unnamed file in the target's folder (O_TMPFILE) that gets its name only on commit, so an
// interrupted or killed run leaves nothing behind; where the file system has no unnamed files, into a short
// hidden name beside the target, removed on failure and on SIGINT, SIGTERM or SIGHUP (see
// RemoveTemporaryFilesOnSignals). Where an existing target must not be replaced and the file system can refuse
// one neither by RENAME_NOREPLACE nor by link() (FAT through FUSE), the target's name is taken at once as an
// empty file, which the finished file is renamed over; a failed or interrupted run removes it again.
class ReplacingFile {
public:
    // With replaceExisting false, an existing target is refused here with "File exists" (a dangling link's target
    // is made).
    explicit ReplacingFile(std::string target, bool replaceExisting = true);
    ReplacingFile(const ReplacingFile&) = delete;
    ReplacingFile& operator=(const ReplacingFile&) = delete;
    ~ReplacingFile();

    TextFile& file() { return *file_; }
    // Whether the bytes go straight into an existing device or FIFO.
    bool writesInPlace() const { return inPlace_; }

    // Writes out and closes the file and gives it the target's name. With replaceExisting false a target that
    // exists by now is left alone and "File exists" is thrown.
    void commit(bool replaceExisting = true);

private:
    void openNamedTemporary(mode_t mode);
    bool canRefuseAtCommit();
    void reserveTarget(mode_t mode);
    bool reservationUntouched() const;
    void nameTemporaryBeside();
    void abandon() noexcept;
    void moveIntoPlace(bool replaceExisting);
    void closeDescriptor();

    std::string target_;
    std::string temporary_;
    std::optional<TextFile> file_;
    int fd_ = -1;
    bool unnamed_ = false;
    bool inPlace_ = false;
    bool existed_ = false;
    bool replaceExisting_ = true;
    bool committed_ = false;
    bool reserved_ = false;
    int pendingSlot_ = -1;
    int reservationSlot_ = -1;
};

// Makes SIGINT, SIGTERM and SIGHUP (unless ignored) remove the named temporary files of the ReplacingFiles in
// progress before the process ends as the signal's default would end it.
void RemoveTemporaryFilesOnSignals();

}  // namespace tessoval
