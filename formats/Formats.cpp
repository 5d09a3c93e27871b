// Finding a format by its name or by a file's extension.
#include "formats/Formats.h"

#include <algorithm>
#include <cctype>
#include <vector>

#include "formats/LayerNames.h"
#include "formats/Writers.h"

namespace tessoval {
namespace {

bool SameIgnoringCase(std::string_view a, std::string_view b)
{
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
    });
}

}  // namespace

std::optional<OutputFormat> FormatNamed(std::string_view name)
{
    for (const FormatInfo& row : kFormats)
        if (SameIgnoringCase(name, row.name))
            return row.format;
    return std::nullopt;
}

std::optional<OutputFormat> FormatOfFileName(std::string_view fileName)
{
    for (const FormatInfo& row : kFormats)
        for (std::string_view extension : row.extensions)
            if (!extension.empty() && fileName.size() > extension.size() &&
                SameIgnoringCase(fileName.substr(fileName.size() - extension.size()), extension) &&
                fileName[fileName.size() - extension.size() - 1] != '/')
                return row.format;
    return std::nullopt;
}

void CheckLayoutFor(OutputFormat format, const BoardLayout& layout)
{
    WithWriterOf(format, FormatWriters{}, [&]<class Writer>() { Writer::check(layout); });
}

std::string FormatNameList()
{
    return FormatNamesWhere([](const FormatInfo&) { return true; }, " or ");
}

std::string FormatNamesWhere(bool (*holds)(const FormatInfo& row), std::string_view last)
{
    std::vector<std::string_view> names;
    for (const FormatInfo& row : kFormats)
        if (holds(row))
            names.push_back(row.name);
    std::string list;
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (i > 0)
            list += i + 1 == names.size() ? last : ", ";
        list += names[i];
    }
    return list;
}

std::string LayerNameIn(LayerCode layer, OutputFormat format)
{
    if (!InfoOf(format).oldBoardLayers)
        if (const std::string_view name = KiCadLayerName(layer); !name.empty())
            return std::string(name);
    return std::string(LayerTitle(layer));
}

}  // namespace tessoval
