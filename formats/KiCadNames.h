// The names a KiCad file holds: a footprint's, a pad's number, a net's; what is wrong with one, for the options
// and boxes that take them.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tessoval {

// The footprint name KiCad expects for a file, as KiCad lists it: its base name without the last extension, every
// character kept but control characters and '"', '\\', '/', ':', which become '_' ("标志 1.kicad_mod" is "标志 1"); a
// byte that is not part of a UTF-8 character becomes '_' too.
std::string KiCadFootprintName(std::string_view fileName);

// What is wrong with a pad number, said for the converter's --pads; nothing for 1 to 16 ASCII letters, digits,
// '_', '-' or '.'.
std::optional<std::string> PadNumberFault(std::string_view number);

// What is wrong with a net's name, said for the converter's --net; nothing for 1 to 64 printable characters of
// UTF-8 (no control character) without '"'.
std::optional<std::string> NetNameFault(std::string_view name);

// A net's name as the text between a KiCad string's quotes: a backslash doubled, as KiCad reads it back.
std::string KiCadQuoted(std::string_view name);

}  // namespace tessoval
