#pragma once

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
// "Друк тестового чека".
bool PrintTestCheck(const ScenarioContext& context, DeviceObject& object);
// "Підключення - друк - відключення": an object of its own on the first port.
bool ConnectPrintDisconnect(const ScenarioContext& context);
// "Вкл/Выкл тест" after the port dialog: the passes of login and logout. The closing box
// is the caller's, since a cancelled port dialog shows it too (OnOffFinished).
bool OnOffTest(const ScenarioContext& context, HeldDevice& held, const std::string& host,
               std::int32_t port);
void OnOffFinished(ScenarioSink& sink);

// The replies field shows device messages in capitals, Cyrillic included.
std::string UpperCase(const std::string& utf8);

}  // namespace kv5::tester
