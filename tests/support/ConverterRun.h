// tessoval-convert run as a process in a folder of the test's own: its exit code and what it printed.
#pragma once

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <vector>

namespace tessoval::testing {

struct ConverterRun {
    int exitCode;
    std::string out;
    std::string err;
};

// A file's bytes; empty where it cannot be read.
inline std::string FileText(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The names of the entries in a folder, sorted.
inline std::vector<std::string> FileNamesIn(const std::filesystem::path& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// The exit code of a std::system run; -1 where it did not exit (a signal).
inline int ExitCode(int status)
{
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Runs the converter in `folder` with `arguments`, its standard output and error caught in out.txt and err.txt
// there and removed again. `prefix` runs in the same shell first (a ulimit, an env -u); `output`, when given,
// takes standard output instead.
inline ConverterRun RunConverter(const std::filesystem::path& folder, const std::string& arguments,
                                 const std::string& prefix = "", const std::string& output = "")
{
    const std::filesystem::path out = folder / "out.txt";
    const std::filesystem::path err = folder / "err.txt";
    const std::string command = "cd '" + folder.string() + "' && " + prefix + " '" TESSOVAL_CONVERT "' " +
                                arguments + " >'" + (output.empty() ? out.string() : output) + "' 2>'" +
                                err.string() + "' </dev/null";
    ConverterRun result{ExitCode(std::system(command.c_str())), FileText(out), FileText(err)};
    std::filesystem::remove(out);
    std::filesystem::remove(err);
    return result;
}

}  // namespace tessoval::testing
