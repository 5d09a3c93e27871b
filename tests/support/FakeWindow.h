// A window position with nothing behind it: what the settings file reads and writes, kept in two numbers.
#pragma once

#include "settings/SettingsFile.h"

namespace tessoval::testing {

struct FakeWindow final : WindowPosition {
    int x = 200;
    int y = 99;
    int left() const override { return x; }
    int top() const override { return y; }
    void setLeft(int value) override { x = value; }
    void setTop(int value) override { y = value; }
};

}  // namespace tessoval::testing
