#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>

#include "device_object.h"
#include "scenario_sink.h"
#include "tester_settings.h"

namespace kv5::tester {

// What every scenario runs with. The scenarios are shared by the dialog (on its worker
// thread) and the command line; each returns false when a failure was reported.
struct ScenarioContext {
    Flavour flavour;
    const TesterSettings& settings;
    DeviceFactory& factory;
    ScenarioSink& sink;
};

// The object the dialog holds between scenarios, and the port it last reached.
struct HeldDevice {
    std::unique_ptr<DeviceObject> object;
    std::int32_t port = 1;
};

// The host the connect-print-disconnect run reaches: this machine, in each flavour's form.
std::string RunHost(Flavour flavour);

// "Підключитися до ЕККР" after the port dialog: a new object on the host, logged in.
bool Connect(const ScenarioContext& context, HeldDevice& held, const std::string& host,
             std::int32_t port);
// "Показати номер COM-порта".
bool ShowPortNumber(const ScenarioContext& context, DeviceObject& object);
// "Відіслати": the command, and the device's replies until "READY" or a silence.
bool SendCommand(const ScenarioContext& context, DeviceObject& object, const std::string& command);
// "Кофігурація ЕККР": the configuration as XML, read afresh.
bool ShowConfiguration(const ScenarioContext& context, DeviceObject& object);
// "Друк тестового чека": ends with its number and total in a box when it was printed.
bool PrintTestCheck(const ScenarioContext& context, DeviceObject& object);
// "Підключення - друк - відключення": an object of its own on the first port.
bool ConnectPrintDisconnect(const ScenarioContext& context);
// How the on/off test went: its passes of all it was to make, those whose login failed
// (with the first one's text) and the time it took.
struct OnOffSummary {
    int passes = 0;
    int total = 0;
    int failures = 0;
    std::chrono::steady_clock::duration time{};
    std::string firstFailure;
};

// "Вкл/Выкл тест" after the port dialog: the passes of login and logout, each told to the
// sink's Progress, then the summary in a box. A failed login is counted and the passes go
// on; a manager that cannot be reached ends them.
bool OnOffTest(const ScenarioContext& context, HeldDevice& held, const std::string& host,
               std::int32_t port);
// The box that ends it; with nothing done (a cancelled port dialog) it only says it ended.
void OnOffFinished(ScenarioSink& sink, const OnOffSummary& summary = {});
std::string OnOffProgressText(const OnOffSummary& summary);
std::string OnOffSummaryText(const OnOffSummary& summary);

// The replies field shows device messages in capitals, Cyrillic included.
std::string UpperCase(const std::string& utf8);

}  // namespace kv5::tester
