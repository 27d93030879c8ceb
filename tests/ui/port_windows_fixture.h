#pragma once

#include <QApplication>

#include <chrono>
#include <future>
#include <map>
#include <memory>
#include <string>

#include "code_page.h"
#include "port_windows.h"
#include "strand.h"
#include "ui_bridge.h"
#include "ui_test.h"

namespace kv5::test {

inline std::string Win1251(const char* utf8) {
    return CodePage::Utf8ToWin1251(utf8);
}

// The one visible top-level window of type T, or nullptr.
template <typename T>
T* Shown() {
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (auto* found = qobject_cast<T*>(w); found != nullptr && found->isVisible()) {
            return found;
        }
    }
    return nullptr;
}

template <typename T>
T* WaitShown() {
    T* found = nullptr;
    SpinUntil([&] { return (found = Shown<T>()) != nullptr; });
    return found;
}

// The windows of port 3, called from a strand of their own as an engine calls them.
class PortWindowsTest : public UiTest {
protected:
    template <typename F>
    auto OnStrand(F f) {
        return strand.Submit(std::move(f));
    }
    template <typename R>
    static bool Ready(const std::future<R>& f) {
        return f.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
    }
    template <typename R>
    R Result(std::future<R>& f) {
        EXPECT_TRUE(SpinUntil([&] { return Ready(f); }));
        return Ready(f) ? f.get() : R{};
    }

    UiBridge bridge;
    std::unique_ptr<PortWindows> windows = std::make_unique<PortWindows>(
        bridge, 3, std::map<int, std::string>{}, std::chrono::milliseconds(20));
    Strand strand;  // last: ends first, while the windows are still there
};

}  // namespace kv5::test
