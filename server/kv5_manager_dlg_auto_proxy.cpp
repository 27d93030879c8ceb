#include "kv5_manager_dlg_auto_proxy.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstdint>
#include <new>
#include <string_view>
#include <utility>

#include "ascii_case.h"
#include "engine_ui.h"
#include "event_loop_queue.h"
#include "kv5/client/endpoint.h"
#include "kv5/client/error.h"
#include "manager_refusal.h"
#include "member_table.h"
#include "remote_activation.h"
#include "remote_korvel5.h"
#include "strand.h"
#include "strand_keeper.h"

namespace kv5 {

namespace {

// How a forwarded call's status and out value become the legacy result.
enum class Fold {
    Flag,    // 1 on a success status, else 0
    Value,   // the out number on success, else 0
    Text,    // the out text on success, else empty
    Key,     // the out number on success, else -1 (also without a device object)
    Exact,   // 1 only when the status is exactly S_OK
    Any,     // the out number whatever the status
    Hidden,  // a mode password: never read back
    Zero,    // a switch that reads 0 whatever was written
    Own,     // Init, InitEx, Done: the proxy's own
};

// The legacy client always waited 3 s for the next message, whatever it asked for: a
// client written against that asks for 10 ms and loops, and a shorter wait would make it
// spin.
constexpr std::int32_t kNextMessageWaitMs = 3000;
constexpr std::string_view kNextMessageMember = "LowGetNextPendingPrinterMessage";

constexpr std::string_view kHidden = "HIDDEN";

bool Succeeded(std::uint32_t hr) {
    return (hr & 0x80000000u) == 0;
}

std::int32_t NumberIn(const std::optional<AutomationValue>& v) {
    const std::int32_t* n = v ? std::get_if<std::int32_t>(&*v) : nullptr;
    return n != nullptr ? *n : 0;
}

std::string TextIn(const std::optional<AutomationValue>& v) {
    const std::string* s = v ? std::get_if<std::string>(&*v) : nullptr;
    return s != nullptr ? *s : std::string();
}

// What a member gives without a device object to forward to.
AutomationValue Unattached(Fold fold, ValueType type) {
    if (fold == Fold::Key) {
        return std::int32_t{-1};
    }
    if (fold == Fold::Hidden) {
        return std::string(kHidden);
    }
    return type == ValueType::Text ? AutomationValue(std::string()) : std::int32_t{0};
}

AutomationValue Folded(Fold fold, const InvokeResult& r) {
    const bool ok = Succeeded(r.hr);
    switch (fold) {
        case Fold::Flag:
            return std::int32_t{ok ? 1 : 0};
        case Fold::Value:
            return ok ? NumberIn(r.value) : 0;
        case Fold::Text:
            return ok ? TextIn(r.value) : std::string();
        case Fold::Key:
            return ok ? NumberIn(r.value) : -1;
        case Fold::Exact:
            return std::int32_t{r.hr == hresult::kOk ? 1 : 0};
        case Fold::Any:
            return NumberIn(r.value);
        case Fold::Hidden:
            return std::string(kHidden);
        case Fold::Zero:
        case Fold::Own:
            break;
    }
    return std::int32_t{0};
}

InvokeResult Legacy(AutomationValue value) {
    return {hresult::kOk, std::move(value)};
}

// The folded answer of a forwarded call. The legacy member always answers S_OK, so a client
// learns of a failure by the value alone (0, -1, an empty text); the reason the device
// object gives with a failure goes with that value, as it goes with any failure value.
InvokeResult LegacyOf(Fold fold, InvokeResult r) {
    InvokeResult folded = Legacy(Folded(fold, r));
    folded.reason = std::move(r.reason);
    return folded;
}

void Answer(AutomationObject::Done& done, InvokeResult result) {
    std::exchange(done, nullptr)(std::move(result));
}

const MemberInfo& Korvel5Member(std::string_view name) {
    const MemberInfo* m = MemberTable::Find(MemberTable::Korvel5(), name);
    if (m == nullptr) {
        throw std::logic_error("IKorvel5 has no member " + std::string(name));
    }
    return *m;
}

}  // namespace

// One legacy member: the IKorvel5 member it forwards to (for a property, the one that reads
// it; empty for one that reads a constant), how the result folds, and for a property the
// IKorvel5 member a write goes to (empty: the write is ignored).
struct CKV5ManagerDlgAutoProxy::Row {
    std::string_view name;
    std::string_view korvel5;
    Fold fold;
    std::string_view setter = {};
};

const CKV5ManagerDlgAutoProxy::Row CKV5ManagerDlgAutoProxy::kRows[] = {
    {"Init", "", Fold::Own},
    {"GetPortNumber", "GetPortNumber", Fold::Any},
    {"Done", "", Fold::Own},
    {"LockPrinter", "LockPrinter", Fold::Flag},
    {"UnlockPrinter", "UnlockPrinter", Fold::Flag},
    {"LowSendMessageToPrinter", "LowSendMessageToPrinter", Fold::Flag},
    {"LowGetNextPendingPrinterMessage", "LowGetNextPendingPrinterMessage", Fold::Text},
    {"SetShowPrinterStatus", "SetShowPrinterStatus", Fold::Flag},
    {"GetPrinterSerialNumber", "GetPrinterSerialNumber", Fold::Text},
    {"GetPrinterConfigXML", "GetPrinterConfigXML", Fold::Text},
    {"SetCheckMessagesMode", "SetCheckMessagesMode", Fold::Flag},
    {"OpenCheck", "OpenCheck", Fold::Flag},
    {"SetReturnCheckNumber", "SetReturnCheckNumber", Fold::Flag},
    {"OpenReturnCheck", "OpenReturnCheck", Fold::Flag},
    {"LongName", "LongName", Fold::Flag},
    {"SetCurrentCheckDirection", "SetCurrentCheckDirection", Fold::Flag},
    {"FiscalLine", "FiscalLine", Fold::Value},
    {"FiscalLineEx", "FiscalLineEx", Fold::Value},
    {"FreeTextLine", "FreeTextLine", Fold::Flag},
    {"CheckSumm", "GetCheckSum", Fold::Value},
    {"CheckOnSaleTaxes", "GetCheckOnSaleTaxes", Fold::Value},
    {"CheckReturnSumm", "GetCheckReturnSum", Fold::Value},
    {"CheckReturnOnSaleTaxes", "GetCheckReturnOnSaleTaxes", Fold::Value},
    {"ClearFreeTextLines", "ClearFreeTextLines", Fold::Flag},
    {"CloseCheck", "CloseCheck", Fold::Value},
    {"CloseCheckEx", "CloseCheckEx", Fold::Value},
    {"AbortCheck", "AbortCheck", Fold::Flag},
    {"GetCheckResult", "GetCheckResult", Fold::Text},
    {"CheckCopy", "CheckCopy", Fold::Flag},
    {"SetOnSaleTaxes", "SetOnSaleTaxesPrintMode", Fold::Flag},
    {"MoveCash", "MoveCash", Fold::Flag},
    {"GetPrinterConfig", "GetPrinterConfig", Fold::Text},
    {"GetPrinterKeyPosition", "GetPrinterKeyPosition", Fold::Key},
    {"GetArticleInfoXML", "GetArticleInfoXML", Fold::Text},
    {"GetArticleInfo", "GetArticleInfo", Fold::Text},
    {"GetPrinterTime", "GetPrinterTime", Fold::Text},
    {"GetCashInfoXML", "GetCashInfoXML", Fold::Text},
    {"GetCashInfo", "GetCashInfo", Fold::Text},
    {"GetFiscalInfoXML", "GetFiscalInfoXML", Fold::Text},
    {"GetFiscalInfo", "GetFiscalInfo", Fold::Text},
    {"GetTaxesInfoXML", "GetTaxesInfoXML", Fold::Text},
    {"GetTaxesInfo", "GetTaxesInfo", Fold::Text},
    {"OpenTextDocument", "OpenTextDocument", Fold::Flag},
    {"CloseTextDocument", "CloseTextDocument", Fold::Flag},
    {"NullCheck", "NullCheck", Fold::Flag},
    {"XReport", "XReport", Fold::Flag},
    {"ZReport", "ZReport", Fold::Flag},
    {"ArticleReport", "ArticleReport", Fold::Flag},
    {"DiscountReport", "DiscountReport", Fold::Flag},
    {"PeriodicalFiscalReport", "PeriodicalFiscalReport", Fold::Flag},
    {"PeriodicalFiscalReportDate", "PeriodicalFiscalReportDate", Fold::Flag},
    {"Feed", "Feed", Fold::Flag},
    {"SetPrintingDoubleWidth", "SetPrintingDoubleWidth", Fold::Flag},
    {"SetTableMode", "SetTableMode", Fold::Flag},
    {"PutToDisplay", "PutToDisplay", Fold::Flag},
    {"OpenCashBox", "OpenCashBox", Fold::Flag},
    {"CutAndBeep", "CutAndBeep", Fold::Flag},
    {"SetInternalTime", "SetInternalTime", Fold::Flag},
    {"SetDeptAlias", "SetDeptAlias", Fold::Flag},
    {"SetCheckHeadLine", "SetCheckHeadLine", Fold::Flag},
    {"SetCheckBottomLine", "SetCheckBottomLine", Fold::Flag},
    {"GetCheckResultXML", "GetCheckResultXML", Fold::Text},
    {"ShowStatusDialogs", "", Fold::Zero, "SetShowPrinterStatus"},
    {"SetTaxesCalcMode", "SetTaxesCalcMode", Fold::Flag},
    {"InitEx", "", Fold::Own},
    {"ShowErrorMessages", "", Fold::Zero, "SetShowErrorMessages"},
    {"LastErrorMessage", "GetLastErrorMessage", Fold::Text},
    {"XReportAsync", "XReportAsync", Fold::Flag},
    {"ZReportAsync", "ZReportAsync", Fold::Flag},
    {"SetArticleMode", "SetArticleMode", Fold::Flag},
    {"GetDocumentsInfo", "GetDocumentsInfo", Fold::Text},
    {"GetDocumentsInfoXML", "GetDocumentsInfoXML", Fold::Text},
    {"RegistrationModePassword", "", Fold::Hidden, "SetRegistrationModePassword"},
    {"ReportModePassword", "", Fold::Hidden, "SetReportsModePassword"},
    {"ProgrammingModePassword", "", Fold::Hidden, "SetProgrammingModePassword"},
    {"LastErrorCode", "GetLastErrorCode", Fold::Text},
    {"LastLineTaxes", "GetLastLineTaxes", Fold::Any},
    {"SetReturnCheckNumberStr", "SetReturnCheckNumberStr", Fold::Flag},
    {"SetLinePrintingOn", "SetLinePrintingOn", Fold::Exact},
    {"SetCheckBottomLineEx", "SetCheckBottomLineEx", Fold::Flag},
    {"SetDiscountPrintMode", "SetDiscountPrintMode", Fold::Flag},
    {"SetContinousPaperPrintMode", "SetContinousPaperPrintMode", Fold::Flag},
    {"OpenGoodsGroup", "OpenGoodsGroup", Fold::Flag},
    {"CloseGoodsGroup", "CloseGoodsGroup", Fold::Flag},
    {"SetCurrentCurrency", "SetCurrentCurrency", Fold::Flag},
    {"PutToExternalDisplay", "PutToExternalDisplay", Fold::Flag},
    {"Storn", "Storn", Fold::Flag},
    {"SetDiscountUpcountTotalsName", "SetDiscountUpcountTotalsName", Fold::Flag},
    {"SetDoubledTaxCalcMode", "SetDoubledTaxCalcMode", Fold::Flag},
    {"PrintBarcode", "PrintBarcode", Fold::Flag},
    {"PrintZeroZReport", "PrintZeroZReport", Fold::Flag},
};

// The proxy's fields, on the main thread only; shared (weakly) with the results on their
// way back, which find it gone when the client has let go meanwhile.
struct CKV5ManagerDlgAutoProxy::State : std::enable_shared_from_this<State> {
    explicit State(Services s) : services(std::move(s)) {}

    ~State() {
        alive->store(false);
        device.reset();
        services.keeper.Retire(std::move(strand));
    }

    Strand& OwnStrand() {
        if (strand == nullptr) {
            strand = std::make_unique<Strand>();
        }
        return *strand;
    }

    // A new device object replaces the one held; results still on their way for the old
    // one must not touch the new one.
    void Release() {
        device.reset();
        ++generation;
    }

    // Shows the box from the strand (a box waits for the person, and the windows' bridge
    // must not be waited for on the main thread), then runs `after` on the main thread.
    void BoxThen(std::shared_ptr<EngineUi> ui, std::string text, std::function<void()> after) {
        if (ui == nullptr) {
            after();
            return;
        }
        OwnStrand().Post([ui = std::move(ui), text = std::move(text), main = &services.mainThread,
                          after = std::move(after)]() mutable {
            ui->MessageBox(text, UiIcon::Stop, UiButtons::Ok, true);
            main->Post(std::move(after));
        });
    }

    // The boxes of an InitEx on `port`, when its caller asked for them.
    std::shared_ptr<EngineUi> BoxesFor(std::int32_t port, bool show) const {
        return show && services.uiFor ? services.uiFor(port) : nullptr;
    }

    Services services;
    std::unique_ptr<AutomationObject> device;
    std::unique_ptr<Strand> strand;  // made at the first InitEx that needs it
    std::uint64_t generation = 0;
    // Read on the strand: a remote object made for a proxy that has gone meanwhile is let go
    // there rather than on the main thread.
    std::shared_ptr<std::atomic<bool>> alive = std::make_shared<std::atomic<bool>>(true);
};

CKV5ManagerDlgAutoProxy::CKV5ManagerDlgAutoProxy(Services services)
    : state_(std::make_shared<State>(std::move(services))) {}

CKV5ManagerDlgAutoProxy::~CKV5ManagerDlgAutoProxy() = default;

void CKV5ManagerDlgAutoProxy::Abandon() {
    if (state_->device != nullptr) {
        state_->device->Abandon();
    }
}

const InterfaceInfo& CKV5ManagerDlgAutoProxy::Interface() const {
    return MemberTable::Application();
}

bool CKV5ManagerDlgAutoProxy::IsThisMachine(const std::string& host) {
    if (host.empty() || host == ".") {
        return true;
    }
    try {
        const client::Endpoint where = client::Endpoint::Parse(host);
        if (where.portGiven || where.tls) {
            return false;
        }
        if (where.IsLocal()) {
            return true;
        }
        char name[256] = {};
        return ::gethostname(name, sizeof name - 1) == 0 &&
               EqualsIgnoringAsciiCase(where.host, name);
    } catch (const client::Error&) {
        return false;
    }
}

void CKV5ManagerDlgAutoProxy::Invoke(const MemberInfo& member, std::vector<AutomationValue> in,
                                     Done done) {
    try {
        const auto row = std::find_if(std::begin(kRows), std::end(kRows),
                                      [&](const Row& r) { return r.name == member.name; });
        if (row == std::end(kRows)) {
            Answer(done, {hresult::kFail, std::nullopt});
            return;
        }
        const bool write = member.kind == MemberKind::Property && !in.empty();
        if (row->fold == Fold::Own) {
            if (member.name == "Done") {
                CallDone(done);
            } else if (member.name == "InitEx") {
                CallInitEx(in, done);
            } else {
                CallInit(in, done, nullptr);
            }
            return;
        }
        if (member.name == kNextMessageMember) {
            in.at(0) = kNextMessageWaitMs;
        }
        Forward(*row, write ? row->setter : row->korvel5, std::move(in), std::move(done), write);
    } catch (const std::bad_alloc&) {
        if (done) {
            Answer(done, {hresult::kOutOfMemory, std::nullopt});
        }
    } catch (...) {
        if (done) {
            Answer(done, {hresult::kFail, std::nullopt});
        }
    }
}

void CKV5ManagerDlgAutoProxy::Forward(const Row& row, std::string_view korvel5, In in, Done done,
                                      bool write) {
    const ValueType type =
        MemberTable::Find(MemberTable::Application(), row.name)->params.back().type;
    if (state_->device == nullptr || korvel5.empty()) {
        // Without a device object, or a member answered here: nothing is forwarded; a write
        // succeeds and changes nothing.
        InvokeResult answer = Legacy(Unattached(row.fold, type));
        if (write) {
            answer = {hresult::kOk, std::nullopt};
        } else if (state_->device == nullptr && !korvel5.empty()) {
            answer.reason = ManagerRefusal::Reason(Refusal::NotAttached);
        }
        Answer(done, std::move(answer));
        return;
    }
    const Fold fold = row.fold;
    state_->device->Invoke(
        Korvel5Member(korvel5), std::move(in),
        [done = std::move(done), fold, write](InvokeResult r) {
            done(write ? InvokeResult{hresult::kOk, std::nullopt} : LegacyOf(fold, std::move(r)));
        });
}

void CKV5ManagerDlgAutoProxy::CallDone(Done& done) {
    State& s = *state_;
    const bool held = s.device != nullptr;
    // Releasing the object detaches it exactly as its own Done would.
    s.Release();
    Answer(done, Legacy(std::int32_t{held ? 1 : 0}));
}

void CKV5ManagerDlgAutoProxy::CallInit(In& in, Done& done, std::shared_ptr<EngineUi> boxes) {
    State& s = *state_;
    s.Release();
    in.resize(5);
    s.device = s.services.makeLocal();
    if (s.device == nullptr) {
        Answer(done, Legacy(std::int32_t{0}));
        return;
    }
    // The answer may come before Invoke returns; the object is let go only from the event
    // loop, never from inside its own call.
    s.device->Invoke(
        Korvel5Member("Init"), std::move(in),
        [self = s.weak_from_this(), generation = s.generation, main = &s.services.mainThread,
         done = std::exchange(done, nullptr), boxes = std::move(boxes)](InvokeResult r) {
            main->Post([self, generation, done, boxes, ok = Succeeded(r.hr),
                        reason = std::move(r.reason)] {
                const std::shared_ptr<State> state = self.lock();
                InvokeResult failed = Legacy(std::int32_t{0});
                failed.reason = reason ? reason : ManagerRefusal::Reason(Refusal::Failed);
                if (ok || state == nullptr) {
                    done(ok && state != nullptr ? Legacy(std::int32_t{1}) : failed);
                    return;
                }
                if (state->generation == generation) {
                    state->Release();
                }
                state->BoxThen(boxes, "m_iKorvel5->Init failed", [done, failed] { done(failed); });
            });
        });
}

void CKV5ManagerDlgAutoProxy::CallInitEx(In& in, Done& done) {
    // Programs written for Windows name the computer "\\HOST", as the tester lets a person
    // type it too.
    const std::string host(client::Endpoint::WithoutUncPrefix(std::get<std::string>(in.at(5))));
    const bool showBoxes = std::get<std::int32_t>(in.at(3)) != 0;
    State& s = *state_;
    std::shared_ptr<EngineUi> boxes = s.BoxesFor(std::get<std::int32_t>(in.at(0)), showBoxes);
    if (IsThisMachine(host)) {
        CallInit(in, done, std::move(boxes));
        return;
    }
    s.Release();
    in.resize(5);
    RemoteActivation::Request request{host, s.services.configFile ? s.services.configFile() : "",
                                      std::move(in), showBoxes};
    auto reply = std::make_shared<Done>(std::exchange(done, nullptr));
    Strand& strand = s.OwnStrand();
    const bool posted = strand.Post(
        [request = std::move(request), ui = std::move(boxes), main = &s.services.mainThread,
         alive = s.alive, self = s.weak_from_this(), generation = s.generation, reply]() mutable {
            std::shared_ptr<RemoteLink> link = RemoteActivation::Activate(request, ui.get());
            if (!alive->load()) {
                link.reset();
            }
            main->Post([self, generation, link = std::move(link), reply] {
                const std::shared_ptr<State> state = self.lock();
                const bool held =
                    link != nullptr && state != nullptr && state->generation == generation;
                if (held) {
                    state->device = std::make_unique<RemoteKorvel5>(link, *state->strand,
                                                                    state->services.mainThread);
                }
                (*reply)(Legacy(std::int32_t{held ? 1 : 0}));
            });
        });
    if (!posted) {
        (*reply)(Legacy(std::int32_t{0}));
    }
}

}  // namespace kv5
