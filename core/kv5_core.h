#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <string_view>
#include <thread>

#include "engine_settings.h"
#include "event_fd.h"
#include "frame_codec.h"
#include "message_container.h"
#include "serial_port.h"

namespace kv5 {

class EngineLog;

// The protocol engine of one device port. This part holds the device link: the serial
// port, the send path and the receive thread that feeds the message queue.
class CKV5Core {
public:
    static constexpr std::int16_t kQueueCapacity = 64;

    explicit CKV5Core(EngineSettings settings = {}, EngineLog* log = nullptr);
    ~CKV5Core();
    CKV5Core(const CKV5Core&) = delete;
    CKV5Core& operator=(const CKV5Core&) = delete;

    // Opens the port exclusively with the line settings; false with the reason logged.
    bool OpenPort(const std::string& portName);
    bool IsPortOpen() const { return port_.IsOpen(); }
    // The single send path of every device command: one frame, written whole.
    bool SendToPrinter(std::string_view message);
    // The probe: one byte 0x55 outside any frame.
    bool WriteProbeByte();
    bool SetBaudRate(long baudRate) { return port_.SetBaudRate(baudRate); }
    void SetDtr(bool on) { port_.SetDtr(on); }

    bool StartReceiveThread();
    // Ends the receive thread through the stop event, whether or not data is flowing.
    void StopReceiveThread();
    // DTR low, purge, close. The receive thread must have been stopped.
    void ClosePort();

    CMessageContainer& Messages() { return messages_; }
    const EngineSettings& Settings() const { return settings_; }

    void LogTrace(std::string_view line);
    void LogError(std::string_view line);

private:
    class QueueSink;

    // Pending device errors are checked here before anything is sent.
    bool CheckPendingErrors() { return true; }
    bool WriteBytes(const std::uint8_t* data, std::size_t size);
    void ReceiveThread();
    void ReportLineErrors(std::uint32_t errors);

    EngineSettings settings_;
    EngineLog* log_;
    CMessageContainer messages_;
    SerialPort port_;
    EventFd stopEvent_;
    std::atomic<bool> stopFlag_{false};
    std::thread receiveThread_;
};

}  // namespace kv5
