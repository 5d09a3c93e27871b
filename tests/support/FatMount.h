// A FAT file system of the test's own through FUSE (fusefat on an image made by mkfs.vfat): no hard links, no
// RENAME_NOREPLACE, no unnamed files, no modes. Mounted where the machine allows it, unmounted when it goes.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace tessoval::testing {

class FatMount {
public:
    // The image and the mount point go into `folder`; `megabytes` is the size of the file system.
    explicit FatMount(const std::filesystem::path& folder, int megabytes = 16)
        : image_(folder / "fat.img"), point_(folder / "fat")
    {
        if (::access("/dev/fuse", R_OK | W_OK) != 0) {
            whyNot_ = "/dev/fuse is missing or not open to this user";
            return;
        }
        if (std::system("command -v fusefat >/dev/null 2>&1 && command -v mkfs.vfat >/dev/null 2>&1") != 0) {
            whyNot_ = "fusefat or mkfs.vfat is not installed (scripts/install-deps test)";
            return;
        }
        std::error_code error;
        std::filesystem::create_directories(point_, error);
        const std::string make = "truncate -s " + std::to_string(megabytes) + "M '" + image_.string() +
                                 "' && mkfs.vfat '" + image_.string() + "' >/dev/null 2>&1";
        if (std::system(make.c_str()) != 0) {
            whyNot_ = "mkfs.vfat could not make an image";
            return;
        }
        const std::string mount = "fusefat -o rw+ '" + image_.string() + "' '" + point_.string() + "' >/dev/null 2>&1";
        struct stat outer {};
        struct stat inner {};
        if (std::system(mount.c_str()) != 0 || ::stat(folder.c_str(), &outer) != 0 ||
            ::stat(point_.c_str(), &inner) != 0 || outer.st_dev == inner.st_dev) {
            whyNot_ = "fusefat could not mount the image (FUSE not allowed here?)";
            return;
        }
        mounted_ = true;
    }
    ~FatMount()
    {
        if (mounted_)
            std::system(("fusermount -u '" + point_.string() + "' 2>/dev/null || umount '" + point_.string() +
                         "' 2>/dev/null").c_str());
    }
    FatMount(const FatMount&) = delete;
    FatMount& operator=(const FatMount&) = delete;

    bool mounted() const { return mounted_; }
    // Why it is not mounted, for GTEST_SKIP or QSKIP.
    const std::string& whyNot() const { return whyNot_; }
    // The mounted file system's root.
    const std::filesystem::path& path() const { return point_; }

private:
    std::filesystem::path image_;
    std::filesystem::path point_;
    bool mounted_ = false;
    std::string whyNot_;
};

}  // namespace tessoval::testing
