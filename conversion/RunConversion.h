// The Convert command: asks for the board file's name, protects an existing file, writes the board while the
// gauge runs, and counts the conversion in the statistics.
#pragma once

namespace tessoval {

class TPcb1;

// The main window's Convert button. Runs to its end without processing messages.
void RunConversion(TPcb1& window);

}  // namespace tessoval
