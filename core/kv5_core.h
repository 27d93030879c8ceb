#pragma once

#include <atomic>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <thread>

#include "documents_counters.h"
#include "engine_settings.h"
#include "engine_ui.h"
#include "event_fd.h"
#include "frame_codec.h"
#include "headless_ui.h"
#include "message_container.h"
#include "printer_info.h"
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

    // --- connection
    // Opens the port, finds the device, logs the cashier in and reads its configuration.
    // 1 when connected; 0 when cancelled or the configuration could not be read; else the
    // last ConnectToPrinter result (-1 a device failure, -2 the password refused).
    std::int16_t Init(std::string portName, std::string cashier, std::string password);
    // Probe and login on the open port: 1 logged in, 0 cancelled or no port, -1 a device
    // failure, -2 the password refused.
    std::int16_t ConnectToPrinter(const std::string& password, const std::string& cashier,
                                  bool& cancel);
    // 0 when a port was closed, -1 when there was none.
    std::int16_t Done();

    // --- device configuration
    bool ReadPrinterInfo(CPrinterInfo& info);
    std::string GetPrinterConfig();
    // 1 R, 2 X, 3 Z, 4 P, 0 other, -1 when the configuration cannot be read.
    std::int16_t GetPrinterKeyPosition();
    std::string GetDocumentsInfo(DocumentsCounters& counters);
    void GetDisplaySettings(CPrinterInfo& info);
    void UpdateMaxArticles();
    const CPrinterInfo& PrinterInfo() const { return printerInfo_; }
    int ProtocolFamily() const { return protocolFamily_; }
    int ModelClass() const { return modelClass_; }
    int ArticleMode() const { return articleMode_; }

    // --- device modes and settings used by the connection
    std::int16_t ActivatePrinterMode(long mode);
    std::int16_t SetTableMode(std::int16_t tableMode);
    const ModePasswords& GetModePasswords() const { return modePasswords_; }
    void SetModePasswords(const ModePasswords& passwords) { modePasswords_ = passwords; }

    // --- the status window
    bool ShowStatusDialogs() const { return showStatusDialogs_; }
    void SetShowStatusDialogs(bool on) { showStatusDialogs_ = on; }
    void OpenStatusWindow(unsigned messageId);
    void CloseStatusWindow();
    bool StatusWindowOpen() const { return statusOpen_; }

    // --- the serial line
    // Opens the port ("COMn" through the port mapping, or a tty path) exclusively with the
    // line settings; false with the reason logged.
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
    // The usual reply loop for a data reply containing one of the mnemonics: false after a
    // time-out (recorded and shown) or a device failure (recorded, queue drained).
    bool AwaitDataReply(std::initializer_list<std::string_view> mnemonics, std::string& reply);
    // The configuration command for the record: "CONF" until a serial number other than
    // 440... is known, then "CONf".
    static const char* ConfigCommand(const CPrinterInfo& info);
    bool ProbeDevice();
    // 1 logged in, 0 no answer (retry), -1 failure, -2 password refused; cancel may be set.
    std::int16_t AwaitLogin(int& loginCounter, bool& cancel);
    bool AskRetryAfter(unsigned messageId, std::string_view code);
    std::size_t CashierLimit() const { return protocolFamily_ == 1 ? 9 : 4; }
    void PutIntoWorkingState();
    void RefreshStatus();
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

    int portNumber_;
    std::string lastErrorMessage_;
    std::string lastErrorCode_;
    bool showErrorMessages_ = true;
    bool showStatusDialogs_ = false;

    CPrinterInfo printerInfo_;
    // Family 1, class 4 is what detection gives for an unknown device; it also sets the
    // connect dialog's 9-character cashier limit before the first connection.
    int protocolFamily_ = 1;
    int modelClass_ = 4;
    int articleMode_ = 0;
    ModePasswords modePasswords_;
    bool checkOpen_ = false;

    bool statusOpen_ = false;
    StatusTexts status_;
};

}  // namespace kv5
