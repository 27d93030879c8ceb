#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <string_view>
#include <thread>

#include "engine_settings.h"
#include "engine_ui.h"
#include "event_fd.h"
#include "frame_codec.h"
#include "headless_ui.h"
#include "message_container.h"
#include "protocol_log.h"
#include "serial_port.h"

namespace kv5 {

class LogObserver;

// The protocol engine of one device port, shared by every client of that port. Its
// operations run one at a time on the port's strand; only the receive thread runs beside
// them, and it touches nothing but the queue and the log.
//
// Operations report by result value, never by exception. The reason for a failure is kept
// in LastErrorMessage / LastErrorCode until the client reads it.
class CKV5Core {
public:
    static constexpr std::int16_t kQueueCapacity = 64;
    static constexpr long kReadyTimeout = 3000;  // simple commands wait this long for READY

    // Without a ui the engine behaves as with nobody at the screen.
    explicit CKV5Core(EngineSettings settings = {}, int portNumber = 0, EngineUi* ui = nullptr,
                      LogObserver* observer = nullptr);
    ~CKV5Core();
    CKV5Core(const CKV5Core&) = delete;
    CKV5Core& operator=(const CKV5Core&) = delete;

    // --- the serial line
    // Opens the port exclusively with the line settings; false with the reason logged.
    bool OpenPort(const std::string& portName);
    bool IsPortOpen() const { return port_.IsOpen(); }
    // The single send path of every device command: stale replies are cleared, a failure
    // the device reported meanwhile stops the send, then one frame is written whole.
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

    // --- device errors
    // Records and reports one error reply; true when it is only a warning.
    bool HandleDeviceError(const std::string& reply);
    // Replaces both error texts with a message of the string table and a code.
    void SetLastError(unsigned messageId, std::string_view code);
    // The client's reads: errors still queued are collected first; each read clears.
    std::string GetLastErrorMessage();
    std::string GetLastErrorCode();
    bool ShowErrorMessages() const { return showErrorMessages_; }
    void SetShowErrorMessages(bool on) { showErrorMessages_ = on; }

    // --- waiting for replies
    // False when a queued error reply is a failure; every other queued message is dropped.
    bool CheckPendingErrors();
    // 1 on READY or time-out ("CONNTIMEOUT" recorded), 0 on a device failure.
    std::int16_t WaitForReadyMsg(long timeoutMs);
    // 1 on READY, 0 when nothing comes, -1 on a hardware failure.
    std::int16_t WaitForProbeAnswer();
    // The next queued message text, or empty when none arrives within the time-out.
    std::string GetNextPendingMessage(long timeoutMs);
    // Sends a query and returns its reply's data (from the fifth character), or empty.
    std::string InternalGetInfoFromPrinter(std::string_view command, std::string_view retSeq);
    // Raw access for clients: the text goes out as given; success whatever happens.
    bool LowSendMessageToPrinter(std::string_view message);
    std::string LowGetNextPendingPrinterMessage(long timeoutMs);

    CMessageContainer& Messages() { return messages_; }
    ProtocolLog& Log() { return log_; }
    const EngineSettings& Settings() const { return settings_; }
    EngineUi& Ui() { return *ui_; }

private:
    class QueueSink;

    bool WriteBytes(const std::uint8_t* data, std::size_t size);
    void ReceiveThread();
    void ReportLineErrors(std::uint32_t errors);
    // The oldest queued message text, waiting up to timeoutMs for one; false when none.
    bool NextMessage(long timeoutMs, std::string& text);
    void ShowError(std::string_view text);
    std::string MessageText(unsigned messageId) const;

    EngineSettings settings_;
    HeadlessUi headless_;
    EngineUi* ui_;
    ProtocolLog log_;
    CMessageContainer messages_;
    SerialPort port_;
    EventFd stopEvent_;
    std::atomic<bool> stopFlag_{false};
    std::thread receiveThread_;

    std::string lastErrorMessage_;
    std::string lastErrorCode_;
    bool showErrorMessages_ = true;
};

}  // namespace kv5
