// The Convert command: asks for the board file's name, protects an existing file, writes the board while the
// gauge runs, and counts the conversion in the statistics.
#pragma once

#include "conversion/Engine.h"
#include "platform/picture/Picture.h"

namespace tessoval {

class TPcb1;

// What the Convert command converts: the picture shown, or before any has loaded the picture area's empty
// picture; and the request it converts with at this moment, threads aside. The preview shows the same.
Picture PictureToConvert(const TPcb1& window);
BoardRequest ConversionRequest();

// The main window's Convert button. Runs to its end without processing messages.
void RunConversion(TPcb1& window);

}  // namespace tessoval
