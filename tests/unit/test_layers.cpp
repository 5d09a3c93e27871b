// The floors of the build, read from the sources themselves: every #include of the program's own files points to
// its own floor or one below, and the decoders of the pictures floor, the engine and the floors below them include
// no Qt. The pictures floor is two targets: the decoders (pictures/) below what Qt draws (pictures/drawn/). The
// tests and the benchmarks may include anything.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

namespace tessoval {
namespace {

namespace fs = std::filesystem;

// The floors, from the bottom up: a file may include files of its own floor and of the floors below it. The first
// folder whose prefix a path has is its floor.
enum class Layer { Files, Settings, Shapes, Formats, Engine, Pictures, Drawn, Controls, Windows, Programs, Tests };

struct Folder {
    std::string_view prefix;
    Layer layer;
};

constexpr Folder kFolders[] = {
    {"app/", Layer::Programs},   {"cli/", Layer::Programs},       {"ui/", Layer::Windows},
    {"widgets/", Layer::Controls}, {"pictures/drawn/", Layer::Drawn}, {"pictures/", Layer::Pictures},
    {"engine/", Layer::Engine},
    {"formats/", Layer::Formats}, {"shapes/", Layer::Shapes},      {"settings/", Layer::Settings},
    {"io/", Layer::Files},        {"tests/", Layer::Tests},        {"bench/", Layer::Tests},
};

std::optional<Layer> LayerOf(std::string_view path)
{
    for (const Folder& folder : kFolders)
        if (path.starts_with(folder.prefix))
            return folder.layer;
    return std::nullopt;
}

const char* NameOf(Layer layer)
{
    switch (layer) {
    case Layer::Files: return "files";
    case Layer::Settings: return "settings";
    case Layer::Shapes: return "shapes";
    case Layer::Formats: return "formats";
    case Layer::Engine: return "engine";
    case Layer::Pictures: return "pictures";
    case Layer::Drawn: return "drawn pictures";
    case Layer::Controls: return "controls";
    case Layer::Windows: return "windows";
    case Layer::Programs: return "programs";
    case Layer::Tests: return "tests";
    }
    return "?";
}

// The floors that hold no Qt: the pictures' decoders and everything below them.
bool HoldsNoQt(Layer layer) { return layer <= Layer::Pictures; }

// Qt's headers: <QString>, <QtCore/QString>, <QtConcurrent>, and the older lower-case <qstring.h>.
bool IsQtHeader(std::string_view header)
{
    if (header.starts_with('Q'))
        return true;
    return header.starts_with('q') && header.ends_with(".h") && header != "quadmath.h";
}

struct Include {
    bool angled;
    std::string name;
};

// What is wrong with `file` including `include`; `target` is the tree's file a quoted include names (empty where
// it names none). Empty where nothing is wrong.
std::string Fault(std::string_view file, const Include& include, std::string_view target)
{
    const std::optional<Layer> own = LayerOf(file);
    if (!own)
        return "lies in no layer";
    if (*own == Layer::Tests)
        return {};
    if (include.angled) {
        if (HoldsNoQt(*own) && IsQtHeader(include.name))
            return std::string("the ") + NameOf(*own) + " floor includes Qt: <" + include.name + ">";
        return {};
    }
    if (target.empty())
        return "\"" + include.name + "\" names no file of the tree";
    const std::optional<Layer> theirs = LayerOf(target);
    if (!theirs)
        return "includes " + std::string(target) + ", which lies in no layer";
    if (*theirs > *own)
        return std::string("includes upward: ") + NameOf(*own) + " includes " + NameOf(*theirs) + " (" +
               std::string(target) + ")";
    return {};
}

struct FaultCase {
    const char* name;
    const char* file;
    Include include;
    const char* target;
    const char* fault;  // a part of the fault found; empty where there is none
};

class IncludeRule : public ::testing::TestWithParam<FaultCase> {};

TEST_P(IncludeRule, AllowsOwnAndLowerLayersOnly)
{
    const FaultCase& test = GetParam();
    const std::string fault = Fault(test.file, test.include, test.target);
    if (std::string_view(test.fault).empty())
        EXPECT_EQ(fault, "");
    else
        EXPECT_NE(fault.find(test.fault), std::string::npos) << fault;
}

INSTANTIATE_TEST_SUITE_P(
    Layers, IncludeRule,
    ::testing::Values(
        FaultCase{"own_layer", "ui/Pcb1.cpp", {false, "ui/Pcb2.h"}, "ui/Pcb2.h", ""},
        FaultCase{"layer_below", "ui/Pcb1.h", {false, "widgets/Controls.h"}, "widgets/Controls.h", ""},
        FaultCase{"program_to_settings", "cli/main.cpp", {false, "settings/LayerTable.h"}, "settings/LayerTable.h",
                  ""},
        FaultCase{"engine_to_formats", "engine/Engine.cpp", {false, "formats/SvgWriter.h"}, "formats/SvgWriter.h",
                  ""},
        FaultCase{"formats_to_shapes", "formats/SvgWriter.h", {false, "shapes/Shapes.h"}, "shapes/Shapes.h", ""},
        FaultCase{"pictures_to_engine", "pictures/PictureBoard.h", {false, "engine/Engine.h"}, "engine/Engine.h",
                  ""},
        FaultCase{"formats_to_engine", "formats/KiCadWriter.cpp", {false, "engine/EngineTypes.h"},
                  "engine/EngineTypes.h", "formats includes engine"},
        FaultCase{"shapes_to_formats", "shapes/Size.cpp", {false, "formats/Formats.h"}, "formats/Formats.h",
                  "shapes includes formats"},
        FaultCase{"files_to_settings", "io/TextFile.cpp", {false, "settings/Values.h"}, "settings/Values.h",
                  "files includes settings"},
        FaultCase{"engine_to_pictures", "engine/Engine.cpp", {false, "pictures/Picture.h"}, "pictures/Picture.h",
                  "engine includes pictures"},
        FaultCase{"controls_to_windows", "widgets/Controls.h", {false, "ui/Pcb1.h"}, "ui/Pcb1.h",
                  "controls includes windows"},
        FaultCase{"formats_to_pictures", "formats/SvgWriter.cpp", {false, "pictures/Picture.h"},
                  "pictures/Picture.h", "formats includes pictures"},
        FaultCase{"windows_to_program", "ui/Preview.cpp", {false, "app/Main.h"}, "app/Main.h",
                  "windows includes programs"},
        FaultCase{"program_code_to_test_code", "ui/Preview.cpp", {false, "tests/support/GridPicture.h"},
                  "tests/support/GridPicture.h", "includes upward"},
        FaultCase{"to_a_file_in_no_layer", "settings/Values.h", {false, "data/table.h"}, "data/table.h",
                  "lies in no layer"},
        FaultCase{"to_no_file", "settings/Values.h", {false, "Values.inc"}, "", "names no file"},
        FaultCase{"settings_include_qt", "settings/SettingsFile.cpp", {true, "QSettings"}, "",
                  "the settings floor includes Qt"},
        FaultCase{"files_include_qt_by_module", "io/TextFile.cpp", {true, "QtCore/QFile"}, "",
                  "the files floor includes Qt"},
        FaultCase{"engine_includes_old_qt_name", "engine/Engine.h", {true, "qglobal.h"}, "",
                  "the engine floor includes Qt"},
        FaultCase{"shapes_include_qt", "shapes/Outlines.cpp", {true, "QVector"}, "", "the shapes floor includes Qt"},
        FaultCase{"formats_include_qt", "formats/SvgWriter.cpp", {true, "QXmlStreamWriter"}, "",
                  "the formats floor includes Qt"},
        FaultCase{"engine_includes_the_standard_library", "engine/Engine.h", {true, "queue"}, "", ""},
        FaultCase{"lettering_includes_qt", "pictures/drawn/Lettering.h", {true, "QImage"}, "", ""},
        FaultCase{"svg_includes_qt_svg", "pictures/drawn/SvgReader.cpp", {true, "QSvgRenderer"}, "", ""},
        FaultCase{"decoder_includes_qt", "pictures/PngReader.cpp", {true, "QImage"}, "",
                  "the pictures floor includes Qt"},
        FaultCase{"picture_holder_includes_qt_core", "pictures/Picture.h", {true, "QtCore/QByteArray"}, "",
                  "the pictures floor includes Qt"},
        FaultCase{"canvas_includes_old_qt_name", "pictures/PictureCanvas.cpp", {true, "qrgb.h"}, "",
                  "the pictures floor includes Qt"},
        FaultCase{"decoders_to_drawn", "pictures/Picture.cpp", {false, "pictures/drawn/Images.h"},
                  "pictures/drawn/Images.h", "pictures includes drawn pictures"},
        FaultCase{"drawn_to_decoders", "pictures/drawn/DrawnKinds.h", {false, "pictures/PictureCanvas.h"},
                  "pictures/PictureCanvas.h", ""},
        FaultCase{"controls_to_drawn", "widgets/Controls.h", {false, "pictures/drawn/Images.h"},
                  "pictures/drawn/Images.h", ""},
        FaultCase{"engine_to_drawn", "engine/Engine.cpp", {false, "pictures/drawn/Lettering.h"},
                  "pictures/drawn/Lettering.h", "engine includes drawn pictures"},
        FaultCase{"tests_include_anything", "tests/unit/test_io.cpp", {false, "app/main.cpp"}, "app/main.cpp", ""},
        FaultCase{"benchmarks_include_anything", "bench/bench_desktop.cpp", {false, "ui/Pcb1.h"}, "ui/Pcb1.h", ""},
        FaultCase{"old_folder_is_no_layer", "conversion/Engine.cpp", {false, "ui/Pcb1.h"}, "ui/Pcb1.h",
                  "lies in no layer"},
        FaultCase{"file_in_no_layer", "tools/gen.cpp", {false, "ui/Pcb1.h"}, "ui/Pcb1.h", "lies in no layer"}),
    [](const ::testing::TestParamInfo<FaultCase>& info) { return std::string(info.param.name); });

bool IsSource(const fs::path& path)
{
    static const char* const kExtensions[] = {".h", ".hh", ".hpp", ".c", ".cc", ".cpp", ".cxx"};
    const std::string extension = path.extension().string();
    return std::any_of(std::begin(kExtensions), std::end(kExtensions),
                       [&](const char* known) { return extension == known; });
}

// The header a line includes: `#include "name"` or `#include <name>`, spaces allowed around the '#'.
std::optional<Include> IncludeOn(std::string_view line)
{
    auto skipSpaces = [&line] {
        while (!line.empty() && (line.front() == ' ' || line.front() == '\t'))
            line.remove_prefix(1);
    };
    skipSpaces();
    if (!line.starts_with('#'))
        return std::nullopt;
    line.remove_prefix(1);
    skipSpaces();
    if (!line.starts_with("include"))
        return std::nullopt;
    line.remove_prefix(std::string_view("include").size());
    skipSpaces();
    if (line.empty() || (line.front() != '"' && line.front() != '<'))
        return std::nullopt;
    const bool angled = line.front() == '<';
    line.remove_prefix(1);
    const std::size_t end = line.find(angled ? '>' : '"');
    if (end == std::string_view::npos)
        return std::nullopt;
    return Include{angled, std::string(line.substr(0, end))};
}

TEST(IncludeLine, IsReadAsTheCompilerReadsIt)
{
    struct Line {
        std::string_view text;
        std::optional<Include> include;
    };
    const Line lines[] = {
        {"#include \"ui/Pcb1.h\"", Include{false, "ui/Pcb1.h"}},
        {"  #  include <QString>  // text", Include{true, "QString"}},
        {"#include<vector>", Include{true, "vector"}},
        {"\t#include \"a.h\" /* \"b.h\" */", Include{false, "a.h"}},
        {"// #include \"ui/Pcb1.h\"", std::nullopt},
        {"#pragma once", std::nullopt},
        {"#include_next <stdlib.h>", std::nullopt},
        {"#include \"unfinished", std::nullopt},
    };
    for (const Line& line : lines) {
        const std::optional<Include> read = IncludeOn(line.text);
        ASSERT_EQ(read.has_value(), line.include.has_value()) << line.text;
        if (read) {
            EXPECT_EQ(read->angled, line.include->angled) << line.text;
            EXPECT_EQ(read->name, line.include->name) << line.text;
        }
    }
}

std::vector<std::pair<int, Include>> IncludesOf(const fs::path& file)
{
    std::ifstream in(file, std::ios::binary);
    std::vector<std::pair<int, Include>> includes;
    std::string line;
    for (int number = 1; std::getline(in, line); ++number)
        if (std::optional<Include> include = IncludeOn(line))
            includes.push_back({number, *include});
    return includes;
}

// The tree's file a quoted include names: from the top of the tree, else beside the including file.
std::string Resolve(const fs::path& root, const std::string& file, const std::string& name)
{
    if (fs::is_regular_file(root / name))
        return fs::path(name).lexically_normal().generic_string();
    const fs::path beside = fs::path(file).parent_path() / name;
    if (fs::is_regular_file(root / beside))
        return beside.lexically_normal().generic_string();
    return {};
}

TEST(SourceTree, IncludesPointDownTheFloorsAndTheLowerFloorsHaveNoQt)
{
    const fs::path root = TESSOVAL_SOURCE_DIR;
    std::vector<std::string> faults;
    std::map<Layer, int> filesSeen;
    for (auto entry = fs::recursive_directory_iterator(root); entry != fs::recursive_directory_iterator(); ++entry) {
        const fs::path& path = entry->path();
        // Hidden folders (.git) and build trees hold no sources of the program.
        if (entry->is_directory() &&
            (path.filename().string().starts_with('.') || fs::exists(path / "CMakeCache.txt"))) {
            entry.disable_recursion_pending();
            continue;
        }
        if (!entry->is_regular_file() || !IsSource(path))
            continue;
        const std::string file = fs::relative(path, root).generic_string();
        if (const std::optional<Layer> layer = LayerOf(file))
            ++filesSeen[*layer];
        else
            faults.push_back(file + ": lies in no layer");
        for (const auto& [line, include] : IncludesOf(path)) {
            const std::string target = include.angled ? "" : Resolve(root, file, include.name);
            const std::string fault = Fault(file, include, target);
            if (!fault.empty())
                faults.push_back(file + ":" + std::to_string(line) + ": " + fault);
        }
    }
    std::ostringstream list;
    for (const std::string& fault : faults)
        list << "\n  " << fault;
    EXPECT_TRUE(faults.empty()) << list.str();
    // The scan read the tree it was meant to.
    for (Layer layer : {Layer::Files, Layer::Settings, Layer::Shapes, Layer::Formats, Layer::Engine, Layer::Pictures,
                        Layer::Drawn, Layer::Controls, Layer::Windows, Layer::Programs})
        EXPECT_GT(filesSeen[layer], 0) << "no file of the " << NameOf(layer) << " layer under " << root;
}

}  // namespace
}  // namespace tessoval
