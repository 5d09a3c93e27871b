// Loading the drawing module by its place beside the converter.
#include "cli/DrawingLoader.h"

#include <dlfcn.h>
#include <filesystem>
#include <limits.h>
#include <stdexcept>
#include <string>
#include <unistd.h>

namespace tessoval::cli {
namespace {

// The module's place from the folder that holds the converter, the same in the build tree and where it is
// installed.
constexpr const char* kModuleFromProgram = TESSOVAL_DRAWING_MODULE;

std::string ProgramFolder()
{
    char path[PATH_MAX];
    const ssize_t length = ::readlink("/proc/self/exe", path, sizeof path - 1);
    if (length <= 0)
        throw std::runtime_error("Cannot find the converter's own folder");
    const std::string program(path, static_cast<std::size_t>(length));
    return program.substr(0, program.rfind('/') + 1);
}

const DrawingModule& LoadDrawing()
{
    const std::string path = std::filesystem::path(ProgramFolder() + kModuleFromProgram).lexically_normal().string();
    void* handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        const char* error = ::dlerror();
        throw std::runtime_error("Lettering and SVG pictures need " + path + ", which cannot be loaded" +
                                 (error != nullptr ? std::string(": ") + error : std::string()));
    }
    using Entry = const DrawingModule* (*)();
    const auto entry = reinterpret_cast<Entry>(::dlsym(handle, kDrawingEntry));
    const DrawingModule* module = entry != nullptr ? entry() : nullptr;
    if (module == nullptr || module->abi != kDrawingAbi || module->size != sizeof(DrawingModule))
        throw std::runtime_error(path + " is not the drawing module of this converter");
    // Kept loaded for the life of the program: pictures it made hold its code.
    return *module;
}

class OnDemand final : public DrawnKindReader {
public:
    Picture read(DrawnKind kind, const ByteSource& bytes, const std::string& extension, const PictureLoad& how,
                 std::optional<InkRule> inkOnly, const std::string& folder) const override
    {
        return Drawing().drawnKinds->read(kind, bytes, extension, how, inkOnly, folder);
    }
};

}  // namespace

const DrawingModule& Drawing()
{
    static const DrawingModule& module = LoadDrawing();
    return module;
}

void ReadDrawnKindsOnDemand()
{
    static const OnDemand reader;
    Picture::useDrawnKindReader(&reader);
}

}  // namespace tessoval::cli
