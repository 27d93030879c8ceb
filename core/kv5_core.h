#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

#include "check_account.h"
#include "document_proof.h"
#include "documents_counters.h"
#include "engine_settings.h"
#include "engine_ui.h"
#include "event_fd.h"
#include "failure_reason.h"
#include "frame_codec.h"
#include "headless_ui.h"
#include "message_container.h"
#include "model_capabilities.h"
#include "port_close_record.h"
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
    // An engine with a window onto the person of its own (its status window is its own, not
    // shared with the other ports'); the ui ends with the engine, after the port is closed.
    CKV5Core(EngineSettings settings, int portNumber, std::unique_ptr<EngineUi> ownUi);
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
    int ProtocolFamily() const { return caps_.protocolFamily; }
    int ModelClass() const { return caps_.modelClass; }
    // What the detected model can do; before the first detection, an unknown device's.
    const ModelCapabilities& Capabilities() const { return caps_; }
    int ArticleMode() const { return articleMode_; }

    // --- device modes and settings used by the connection
    std::int16_t ActivatePrinterMode(long mode);
    std::int16_t SetTableMode(std::int16_t tableMode);
    const ModePasswords& GetModePasswords() const { return modePasswords_; }
    void SetModePasswords(const ModePasswords& passwords) { modePasswords_ = passwords; }

    // --- the check
    std::int16_t OpenCheck(const std::string& departmentName);
    std::int16_t OpenReturnCheck(const std::string& departmentName);
    std::int16_t SetReturnCheckNumber(long checkNumber);
    std::int16_t SetReturnCheckNumberStr(const std::string& numbers);
    std::int16_t SetCurrentCheckDirection(std::int16_t direction);
    std::int16_t LongName(const std::string& name);
    // The line total (line sum and the device's on-sale taxes); -1 when no check is open or
    // the device failed, 0 when the line was refused before sending (and the check
    // cancelled): a quantity, tax, sum or article the device cannot take, a negative
    // discount, or a line after which the check's account would not fit 32 bits.
    // A line total always means the device registered the line and the account counts it:
    // a line whose READY was lost after its "FISC" reply (or a READY) came is counted. A line
    // of whose answer nothing came cancels the check ("LINEUNKNOWN") and gives -1: no query
    // tells whether the device took it, so no account can be kept for that check.
    long FiscalLineEx(const std::string& name, long qty, long price, std::int16_t divided,
                      std::int16_t tax1, std::int16_t tax2, long article,
                      std::int16_t discountDirection, const std::string& discountName,
                      long discount);
    long FiscalLine(const std::string& name, long qty, long price, std::int16_t divided,
                    std::int16_t tax1, std::int16_t tax2, long article);
    std::int16_t FreeTextLine(std::int16_t placeBeforeFiscalPart, std::int16_t printOnJornal,
                              std::int16_t doubleStrike, const std::string& text);
    std::int16_t ClearFreeTextLines();
    // The amount due when closed; -1 on failure or a short payment; 0 when no check is open.
    // A closing whose READY never comes counts as closed only when the device's closing reply
    // came, or its check number moved (as SendAndAwaitDocument judges a document).
    long CloseCheckEx(long cash, long payCheck, long credit, long pack);
    long CloseCheck();
    std::int16_t AbortCheck();
    // Forgets the check the engine held: it counts as closed and its figures go. For a
    // check cancelled on behalf of a client that left it (the others are not shown its sums)
    // or after a line of unknown outcome; one whose cancel got no answer is met again by the
    // next opening, which the device refuses while it still holds a check.
    void ForgetCheck();
    bool CheckOpen() const { return checkOpen_; }
    bool ReturnCheck() const { return returnCheck_; }
    const CheckAccount& Account() const { return account_; }
    long CheckTotal() const { return account_.CheckTotal(); }
    long LineTaxes() const { return m_lLineTaxes; }
    const std::string& CheckResult() const { return checkResult_; }
    const std::string& CheckResultXML() const { return checkResultXml_; }
    bool TaxesPerLine() const { return taxesPerLine_; }
    void SetTaxesPerLine(bool on) { taxesPerLine_ = on; }

    // --- check content and print settings (kv5_core_settings.cpp)
    // Each sends one setting command and returns WaitForReadyMsg's result. The commands only
    // ProtocolFamily 1, ModelClass 8-9 devices know return 0 elsewhere, sending nothing.
    std::int16_t SetDeptAlias(const std::string& alias);
    std::int16_t SetCheckHeadLine(const std::string& text);
    std::int16_t SetCheckBottomLine(const std::string& text);
    // A negative lineIndex sends the bare command; an empty text sends only the line digit.
    std::int16_t SetCheckBottomLineEx(long lineIndex, long printOnJornal, long printMode,
                                      const std::string& text);
    std::int16_t SetLinePrintingOn();
    std::int16_t SetDiscountPrintMode(long mode);
    std::int16_t SetContinousPaperPrintMode(long mode);
    std::int16_t OpenGoodsGroup(const std::string& groupName);
    std::int16_t CloseGoodsGroup(const std::string& discountTotalsName,
                                 const std::string& upcountTotalsName);
    std::int16_t SetCurrentCurrency(const std::string& currencyName);
    std::int16_t Storn();
    std::int16_t SetDiscountUpcountTotalsName(const std::string& discountTotalsName,
                                              const std::string& upcountTotalsName);
    // Tax indexes 1-6, different from each other; anything else is refused.
    std::int16_t SetDoubledTaxCalcMode(long tax1Index, long tax2Index);
    // barcodeType is only logged: the command has no place for it.
    std::int16_t PrintBarcode(long barcodeType, long placeBelowFiscalPart, long printOnJornal,
                              const std::string& barcode);
    std::int16_t SetOnSaleTaxes(std::int16_t on);
    std::int16_t SetPrintingDoubleWidth(std::int16_t doubleWidth);
    // Aborts an open check first; a mode outside 0-3 is sent as 0.
    std::int16_t CheckMessagesMode(std::int16_t mode);

    // --- reports and device modes (kv5_core_reports.cpp)
    // The awaited reports return SendAndAwaitDocument's result for the report command. Z,
    // periodical, article and discount reports cancel an open check first; on the Korvel-7 every
    // report runs in reports mode and the awaited ones switch back to registration mode.
    std::int16_t XReportFromRegisters();
    // Only sent: always 1. The device's answer is met by the next command's check for
    // pending errors, and the Korvel-7 stays in reports mode.
    std::int16_t XReportFromRegistersAsync();
    std::int16_t ZReport();
    std::int16_t ZReportAsync();
    // Only ProtocolFamily 1, ModelClass 8-9 devices print it; elsewhere 0, nothing sent.
    std::int16_t PrintZeroZReport();
    // The range in either order; equal numbers send the bare mnemonic.
    std::int16_t PeriodicalFiscalReport(std::int16_t firstZReport, std::int16_t lastZReport);
    // Automation dates (days since 30 December 1899, the fraction the time of day); the time
    // only decides which comes first. A date that is none goes out as "Invalid DateTime".
    std::int16_t PeriodicalFiscalReportDate(double dateFrom, double dateTo);
    std::int16_t ArticleReport();
    std::int16_t DiscountReport();
    // With the other mode switches in kv5_core_modes.cpp. After the device took it, the
    // article mode and the article limit are read back from the device.
    std::int16_t SetArticleMode(long articleMode);
    // OnTotal 0 or below: the device adds on-sale taxes line by line (TaxesPerLine set).
    std::int16_t SetTaxesCalcMode(long onTotal);

    // --- information queries and XML documents (kv5_core_info.cpp)
    // Each query returns its reply's data (from the fifth character) unchanged, or empty
    // when the device did not answer or refused. An article outside 1..MaxArticles sends
    // nothing and records no error.
    std::string GetArticleInfo(std::int16_t article);
    std::string GetPrinterTime();
    std::string GetCashInfo();
    std::string GetFiscalInfo();
    std::string GetTaxesInfo();
    // The documents for client programs: one line each, Windows-1251, every attribute value
    // escaped. A document built from a query is empty when the query's data is; a reply
    // shorter than its layout gives shorter or empty attributes.
    std::string GetArticleInfoXML(std::int16_t article);
    std::string GetCashInfoXML();
    std::string GetFiscalInfoXML();
    std::string GetDocumentsInfoXML();
    // From the configuration as last read: never sends a command, never empty.
    std::string GetTaxesInfoXML() const;
    // With refreshFromPrinter the configuration is read first; a failed read still gives
    // the document of what was known before.
    std::string GetPrinterConfigXML(bool refreshFromPrinter);
    // The same documents from data or records the caller already holds.
    static std::string ArticleInfoDocument(std::string_view artdData);
    static std::string CashInfoDocument(std::string_view ccasData);
    static std::string FiscalInfoDocument(std::string_view cfisData);
    static std::string DocumentsInfoDocument(const DocumentsCounters& counters);
    static std::string TaxesInfoDocument(const CPrinterInfo& info);
    static std::string PrinterConfigDocument(const CPrinterInfo& info);

    // --- text documents, cash, display and peripherals (kv5_core_peripherals.cpp)
    // Each sends its command and returns WaitForReadyMsg's result; those that print a
    // document (the free-text document, cash in and out, the copy, the null check) return
    // SendAndAwaitDocument's. The document operations and SetInternalTime cancel an open
    // check first.
    std::int16_t OpenTextDocument();
    // Prints nothing when the device refuses the document's start.
    std::int16_t CloseTextDocument(std::int16_t printOnJornal);
    // Income when cashIncome is positive, else outgo.
    std::int16_t MoveCash(std::int16_t cashIncome, long summ);
    std::int16_t OpenCashBox();
    // ProtocolFamily 1 only (0 elsewhere, nothing sent); partialCut counts on classes 8-9.
    std::int16_t CutAndBeep(std::int16_t cutterOn, std::int16_t beepOn, std::int16_t partialCut);
    // A count outside 0-255 feeds nothing.
    std::int16_t Feed(std::int16_t linesToFeed);
    // A time outside 00:00:00-23:59:59 is refused ("INVALIDTIME") without touching the device.
    std::int16_t SetInternalTime(std::int16_t hours, std::int16_t minutes, std::int16_t seconds);
    // Refused (0, nothing sent) while a check is open.
    std::int16_t CheckCopy();
    std::int16_t NullCheck();
    // Two text lines where the display shows text (ProtocolFamily 0 or DisplayType 2); else
    // the first number in the lines, with an indicator for price, sum or change.
    std::int16_t PutToDisplay(const std::string& line1, const std::string& line2);
    std::int16_t PutToExternalDisplay(const std::string& line, long clearBeforePut);

    // --- the status window
    bool ShowStatusDialogs() const { return showStatusDialogs_; }
    void SetShowStatusDialogs(bool on) { showStatusDialogs_ = on; }
    void OpenStatusWindow(unsigned messageId);
    void CloseStatusWindow();
    bool StatusWindowOpen() const { return statusOpen_; }

    // --- the serial line
    // Opens the port ("COMn" through the port mapping, or a tty path) exclusively with the
    // line settings; false with the reason logged. Waits first for what is left of the
    // pause after the device's line was last closed by Done, in this process or another.
    bool OpenPort(const std::string& portName);
    bool IsPortOpen() const { return port_.IsOpen(); }
    // The single send path of every device command: stale replies are cleared, a failure
    // the device reported meanwhile stops the send, then one frame is written whole. False
    // when nothing went out; the reason is recorded (the device's error, or the port's).
    bool SendToPrinter(std::string_view message);
    // A command that is answered by READY: 0 at once when it could not be sent, else what
    // WaitForReadyMsg returns.
    std::int16_t SendAndAwaitReady(std::string_view command, long timeoutMs = kReadyTimeout);
    // A command that prints a document of the kind and is answered by READY: 1 when the
    // document was made, 0 when not or when that cannot be told. After a time-out the device's
    // counters say whether it was made ("CONNTIMEOUT" is recorded either way, and shown when
    // the document is not known to exist). A device that does not answer the counters query
    // before the command is not sent the command.
    std::int16_t SendAndAwaitDocument(std::string_view command, DocumentKind kind);
    // The probe: one byte 0x55 outside any frame.
    bool WriteProbeByte();
    bool SetBaudRate(long baudRate) { return port_.SetBaudRate(baudRate); }
    void SetDtr(bool on) { port_.SetDtr(on); }
    bool StartReceiveThread();
    // Ends the receive thread through the stop event, whether or not data is flowing.
    void StopReceiveThread();
    // Received frames whose length or check byte disagreed with their bytes, since the
    // engine was built. They were delivered all the same; each also has an error line.
    std::uint64_t DamagedFrames() const { return damagedFrames_.load(std::memory_order_relaxed); }
    // DTR low, purge, close. The receive thread must have been stopped.
    void ClosePort();

    // --- a lost line (kv5_core_line.cpp)
    // The device's line is gone when a read or write says so (EIO, ENXIO, ENODEV, a hang-up:
    // a USB adapter pulled, the device switched off behind a converter). Then every
    // command fails at once with "LINELOST" and the system's words, the person is told
    // once, the status window closes and the port is let go. Safe from any thread.
    bool LineLost() const;
    // The loss's message as the client reads it (Windows-1251); empty while the line works.
    // On the engine's thread.
    const std::string& LineLossMessage() const { return lineLossMessage_; }
    // The system's words for it ("Input/output error (EIO)"); empty while the line works.
    const std::string& LineLossCause() const { return lineLossCause_; }
    // Called on the receive thread when it finds the line gone, so that the owner can have
    // the loss acted on (NoticeLineLoss) between two calls, on the engine's thread. Set
    // before Init.
    void SetLineLossListener(std::function<void()> listener) {
        lineLossListener_ = std::move(listener);
    }
    // On the engine's thread: a loss found and not acted on yet is acted on now.
    void NoticeLineLoss();
    // Before a client's call: once the device node of a lost line is there again, the port
    // is opened again and the cashier of the last login logged in again, without questions
    // or dialogs; a check the device still holds is cancelled and recorded as with every
    // login. While the node is missing, or the device does not answer, nothing changes and
    // the call fails at its first command.
    void ResumeLostLine();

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
    // The reason of one client call, apart from the two texts above, which gather whatever
    // nobody has read yet (a close refused an hour ago included): BeginCall forgets the
    // previous call's, and CallFailure then gives the first failure recorded since (a device
    // refusal or one of the engine's own codes), the cause rather than what followed from
    // it. Warnings are not failures and are left out. Both run on the engine's thread.
    void BeginCall() { callFailure_.reset(); }
    const std::optional<FailureReason>& CallFailure() const { return callFailure_; }

    // --- waiting for replies
    // False when a queued error reply is a failure; every other queued message is dropped.
    bool CheckPendingErrors();
    // 1 on READY or time-out ("CONNTIMEOUT" recorded: a device slow to finish printing is
    // not a failure), 0 on a device failure.
    std::int16_t WaitForReadyMsg(long timeoutMs);
    // 1 on READY, 0 when nothing comes, -1 on a hardware failure.
    std::int16_t WaitForProbeAnswer();
    // The next queued message text, or empty when none arrives within the time-out.
    std::string GetNextPendingMessage(long timeoutMs);
    // Sends a query and returns its reply's data (from the fifth character), or empty.
    std::string InternalGetInfoFromPrinter(std::string_view command, std::string_view retSeq);
    // Raw access for clients: the text goes out as given. False when nothing went out (no
    // port, a failed write, a failure the device reported meanwhile, too long for a frame),
    // with SendToPrinter's reason recorded.
    bool LowSendMessageToPrinter(std::string_view message);
    // The longest a client's raw wait holds the port's strand, the same as a lock wait's.
    static constexpr long kClientWaitCapMs = 10 * 60 * 1000;
    // The next queued message for a client, or empty when none came. The wait is capped at
    // kClientWaitCapMs, and a negative time-out is the cap: clients pass a signed number
    // that older servers read as unsigned. Once `abandoned` is set (the client went away),
    // the wait ends within about 50 ms with nothing.
    std::string LowGetNextPendingPrinterMessage(long timeoutMs,
                                                const std::atomic<bool>* abandoned = nullptr);

    // A line of the server's own about this port in its protocol log (a client that left
    // its check open, say), so that the log tells the whole story of the port.
    void LogServerNote(const std::string& text) { log_.LogTrace("%s", text.c_str()); }

    const CMessageContainer& Messages() const { return messages_; }
    const EngineSettings& Settings() const { return settings_; }

private:
    // The message of an article number that matches more than one article, from the
    // checks and from the article queries alike.
    static constexpr unsigned kAmbiguousArticle = 3019;

    class QueueSink;
    // Tests feed the queue by hand to drive the waits without a device.
    friend class EngineTestPeer;

    // --- the one reply wait (kv5_core_waits.cpp)
    // What a wait makes of one queued message.
    enum class Reply {
        Ready,    // the command was carried out: the wait ends, the queue is drained
        Answer,   // the data the wait is for: handed out, the wait ends, the queue is drained
        Warning,  // a device error reply that is only a warning: removed, the wait goes on
        Failure,  // a device error reply that ends the wait: the queue is drained
        Other,    // anything else: removed, the wait goes on
    };
    enum class WaitEnd { Ready, Answer, Failed, TimedOut };
    // Whether the device's error replies go into the error texts (and the message box).
    enum class ErrorReplies { Recorded, Unrecorded };
    using ReplyClassifier = std::function<Reply(std::string_view)>;
    // Waits for messages until one ends the wait. The limit applies to each next message
    // and starts again after every message that did not end the wait.
    WaitEnd AwaitReply(long timeoutMs, const ReplyClassifier& classify,
                       ErrorReplies errors = ErrorReplies::Recorded, std::string* answer = nullptr);
    // A device error reply: a warning or a failure, as its row in the error table says.
    static Reply ErrorReply(std::string_view text);
    // Error replies first, then READY; everything else is Other.
    static Reply ReadyOrError(std::string_view text);
    // The engine's own errors: recorded, and shown when asked to.
    void RecordTimeout(bool show);

    // --- whether a document was made (kv5_core_waits.cpp)
    enum class CountersRead { Read, Refused, Unanswered, NotSent };
    // "GLCN" without recording the device's refusal or a time-out; the check number read is
    // remembered.
    CountersRead ReadCounters(DocumentsCounters& counters);
    // The counters a document of the kind is judged by, taken before its command: false
    // when the command must not be sent (the query could not be sent, its reason recorded,
    // or was not answered, "CONNTIMEOUT" recorded and shown). `before` stays empty when the
    // device refused the query.
    bool CountersBefore(DocumentKind kind, std::optional<DocumentsCounters>& before);
    // After the command's time-out ("CONNTIMEOUT" recorded here): whether the counters moved.
    bool MadeDespiteTimeout(DocumentKind kind, const std::optional<DocumentsCounters>& before);
    // A query whose mnemonic is also its answer's, traced with its data.
    std::string TracedQuery(const char* mnemonic, const char* operation);

    bool WriteBytes(const std::uint8_t* data, std::size_t size);
    void ReceiveThread();
    void ReportLineErrors(std::uint32_t errors);
    // The oldest queued message text, waiting up to timeoutMs for one; false when none.
    bool NextMessage(long timeoutMs, std::string& text);
    // The configuration's data replies: false after a time-out (recorded and shown) or a
    // device failure (recorded).
    bool AwaitDataReply(std::initializer_list<std::string_view> mnemonics, std::string& reply);
    // The configuration command for the record: "CONF" until a serial number other than
    // 440... is known, then "CONf".
    static const char* ConfigCommand(const CPrinterInfo& info);
    bool ProbeDevice();
    // 1 logged in, 0 no answer (retry), -1 failure, -2 password refused; cancel may be set.
    std::int16_t AwaitLogin(int& loginCounter, bool& cancel);
    bool AskRetryAfter(unsigned messageId, std::string_view code);
    // The Retry/Cancel question with the last error's message: true for Retry.
    bool AskRetry();
    void DetectModel(CPrinterInfo& info);
    void PutIntoWorkingState();
    void RefreshStatus();
    void ShowStatusMessage(unsigned messageId);
    // The protocol's fixed pauses (settings; 0 or less: none).
    static void Pause(int ms);
    // The client's read of one of the two error texts: errors still queued first.
    std::string TakeErrorText(std::string& texts, const char* traceFormat);

    // The check's waits for READY: true on READY; a time-out is recorded and shown, a device
    // failure recorded. Each message that is neither is shown to `other` first.
    bool AwaitReady(int timeoutMs, const std::function<void(std::string_view)>& other = {});
    std::int16_t OpenCheckCommon(const std::string& departmentName);
    enum class Opening { Opened, Failed, Refused };
    // "PREP" and its wait. With `refusalKept`, the device's "a check is open" refusal is not
    // recorded but handed back in `refusal` (Refused), for the caller to look into.
    Opening SendOpening(const std::string& department, bool refusalKept, std::string& refusal);

    // --- a check the device holds open without the engine knowing (kv5_core_left_check.cpp)
    enum class DeviceCheck { Open, Closed, Unknown };
    // Whether the device holds a check open, at the cost of one short round trip.
    DeviceCheck AskDeviceCheck();
    // A check the device holds open is cancelled and what was found is recorded (a log
    // line, the last error): its counters tell the last closed check, compared with
    // `knownLastCheck`, the one the engine last knew of that device. True when a check was
    // found open and cancelled.
    bool CancelLeftOpenCheck(std::optional<std::int32_t> knownLastCheck);
    void RecordLeftOpenCheck(bool cancelled, std::optional<std::int32_t> lastCheck,
                             std::optional<std::int32_t> knownLastCheck);
    void RefuseLine(unsigned messageId, std::string_view code);
    // What the device made of a fiscal line sent to it.
    enum class LineOutcome {
        Registered,  // its answer came, or enough of it to prove the line taken
        Failed,      // refused by a device failure: the line was not taken
        Unknown,     // nothing of its answer came
    };
    LineOutcome AwaitFiscalLine();
    // "CANC" and its wait; true once the device confirmed it. A time-out is recorded, and
    // shown when asked to.
    bool CancelCheck(bool timeoutShown);
    // The check after a line whose outcome is unknown: cancelled, forgotten by the engine
    // whether or not the device confirmed the cancel, and "LINEUNKNOWN" recorded and shown.
    void GiveUpCheckAfterUnknownLine();
    struct LineFigures;
    LineFigures FiguresOf(std::int64_t lineSum, int tax1, int tax2) const;
    // The account after the line, or false when a figure (the closing's included) would
    // come within `margin` of leaving 32 bits.
    bool AddLine(CheckAccount& account, const LineFigures& line, std::int64_t margin) const;
    void ShowLineStatus(const std::string& goodsName, std::int64_t q, long price, bool divisible);
    // The added taxes as the closing works them out: per rate over the check's bases.
    struct ClosingTaxes {
        std::int64_t onSale = 0;
        std::int64_t returnOnSale = 0;
        std::int64_t winnings = 0;
        std::int64_t returnWinnings = 0;
    };
    ClosingTaxes ClosingTaxesOf(const CheckAccount& account) const;
    static void ApplyClosingTaxes(CheckAccount& account, const ClosingTaxes& taxes);
    void RecomputeAddedTaxes(CheckAccount& account) const;
    void StoreCheckResult(const std::string& reply);
    std::int64_t RateDigits(int rate) const;
    char RateType(int rate) const;
    void ShowError(std::string_view text);
    // Replaces both error texts with a message and a code. While the line is lost the
    // loss stays the reason: what follows from it (a time-out, a cancelled check) is not.
    void RecordError(std::string message, std::string_view code);
    // A send on a lost line: the loss acted on and recorded; false when the line works.
    bool RefuseOnLostLine();
    // Whether a read's or write's errno says the device is gone.
    static bool SaysLineGone(int error);
    // A write failure or a read's end that says the device is gone (the errno).
    void MarkLineLost(int error);
    void RecordLineLoss();
    std::string PortOpenMessage(const std::string& portName) const;
    std::string MessageText(unsigned messageId) const;
    void NoteCallFailure(std::string_view code, std::string_view message, ReasonSource source);

    EngineSettings settings_;
    HeadlessUi headless_;
    std::unique_ptr<EngineUi> ownUi_;
    EngineUi* ui_;
    ProtocolLog log_;
    CMessageContainer messages_;
    SerialPort port_;
    PortCloseRecord closeRecord_;
    // The device the open port leads to, links resolved: the key of its close record.
    std::string openDevice_;
    EventFd stopEvent_;
    std::atomic<bool> stopFlag_{false};
    std::thread receiveThread_;
    std::atomic<std::uint64_t> damagedFrames_{0};
    // The errno that said the line is gone, 0 while it works: set by the receive thread or
    // a failed write, taken back when the port is opened again.
    std::atomic<int> lineLossError_{0};
    std::function<void()> lineLossListener_;
    // The loss has been acted on (told, port let go); until the port is opened again.
    bool lineLost_ = false;
    std::string lineLossMessage_;
    std::string lineLossCause_;
    // The last login that connected, for the one after a lost line.
    std::string loginPort_;
    std::string loginCashier_;
    std::string loginPassword_;
    // Logging in again after a lost line: nobody is asked anything.
    bool resuming_ = false;
    // A check was open when the line was lost: the login after it says what became of it.
    bool checkCutOff_ = false;

    int portNumber_;
    std::string lastErrorMessage_;
    std::string lastErrorCode_;
    bool showErrorMessages_ = true;
    bool showStatusDialogs_ = false;
    std::optional<FailureReason> callFailure_;

    CPrinterInfo printerInfo_;
    // Family 1, class 4 is what detection gives for an unknown device; it also sets the
    // connect dialog's 9-character cashier limit before the first connection.
    ModelCapabilities caps_ = ModelCapabilities::Of(1, 4);
    int articleMode_ = 0;
    ModePasswords modePasswords_;

    bool checkOpen_ = false;
    bool returnCheck_ = false;
    bool taxesPerLine_ = false;
    long m_lLineTaxes = 0;
    CheckAccount account_;
    std::string checkResult_;
    std::string checkResultXml_;
    // The device's last check number while the engine knows it: from a "GLCN" answer or a
    // closing's reply, forgotten when a check may have been made without telling it.
    std::optional<std::int32_t> lastCheckNumber_;

    bool statusOpen_ = false;
    StatusTexts status_;
};

}  // namespace kv5
