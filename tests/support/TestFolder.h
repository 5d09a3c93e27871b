// A folder of the running test's own below the temporary folder: the prefix, the process and the test's name.
#pragma once

#include <algorithm>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <unistd.h>

namespace tessoval::testing {

inline std::filesystem::path TestFolder(const std::string& prefix)
{
    // A parameterised test is named "Case/0": its '/' would make a subfolder and leave the parent behind.
    std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
    std::replace(name.begin(), name.end(), '/', '_');
    return std::filesystem::temp_directory_path() / (prefix + "-" + std::to_string(::getpid()) + "-" + name);
}

}  // namespace tessoval::testing
