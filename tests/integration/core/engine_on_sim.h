#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "control_client.h"
#include "kv5_core.h"
#include "sim_process.h"
#include "test_settings.h"

namespace kv5::test {

// An engine logged in on korvel-sim playing one model, the fixture of the tests that run a
// check or a whole day on every model; the simulator's control socket reads its registers
// and turns its key.
template <typename Param>
class EngineOnSimTest : public ::testing::TestWithParam<Param> {
protected:
    explicit EngineOnSimTest(const char* model) : sim{{"--model", model}} {}

    void SetUp() override {
        ASSERT_TRUE(sim.WaitReady());
        control = std::make_unique<kv5sim::test::ControlClient>(sim.ControlPath());
        engine.SetShowErrorMessages(false);
        ASSERT_EQ(engine.Init(sim.LinkPath(), "Ivanova", "0000000000"), 1);
    }

    SimProcess sim;
    std::unique_ptr<kv5sim::test::ControlClient> control;
    CKV5Core engine{QuietSettings(), 1};
};

// A model's name as a test's name: "KV-620" is "KV620".
inline std::string ModelTestName(std::string model) {
    std::erase(model, '-');
    return model;
}

}  // namespace kv5::test
