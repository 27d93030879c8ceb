/*
 * Carries an automation member's call to the engine and turns the outcome into a status, an
 * optional value and, for a failure, a reason. A constant table pairs member names with functions
 * that templates generate from each operation's signature: they check the argument count, convert
 * the arguments, call the engine and shape the result by the member's ResultKind.
 * MemberBinding::Invoke looks up the row, prepares the engine, notes whether a check is open, runs
 * the function and then works out the reason. That order matters, since the reason depends on what
 * the engine recorded during this call and on the check's state before the operation ran.
 */
#include "member_binding.h"

#include <array>
#include <cstdint>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>

#include "code_page.h"
#include "documents_counters.h"
#include "frame_codec.h"
#include "kv5_core.h"
#include "manager_refusal.h"

namespace kv5 {

namespace {

using In = std::vector<AutomationValue>;
using EngineParam = MemberBinding::EngineParam;

// --- one argument, as the engine operation's parameter type asks for it

template <class T>
struct Arg;

// Text comes in as UTF-8 and reaches the engine as Windows-1251. As in the other conversions,
// std::get throws when the value holds another type, and MemberBinding::Invoke turns that into a
// failure.
template <>
struct Arg<std::string> {
    static constexpr EngineParam kParam{ValueType::Text, false};
    static std::string From(const AutomationValue& v) {
        return CodePage::Utf8ToWin1251(std::get<std::string>(v));
    }
};
// The converted text lives until the end of the engine call.
template <>
struct Arg<std::string_view> : Arg<std::string> {};

// Clients pass 32-bit numbers; where the engine takes 16 bits it gets the low 16 of them,
// so 65537 arrives as 1, as it always has.
template <>
struct Arg<std::int16_t> {
    // The second value is true here alone: this is the one parameter type that cuts the client's
    // number.
    static constexpr EngineParam kParam{ValueType::Long, true};
    static std::int16_t From(const AutomationValue& v) {
        // Going through the unsigned type keeps the bit pattern, so 40000 arrives as -25536 and
        // 65535 as -1.
        return static_cast<std::int16_t>(static_cast<std::uint16_t>(std::get<std::int32_t>(v)));
    }
};

template <>
struct Arg<std::int32_t> {
    static constexpr EngineParam kParam{ValueType::Long, false};
    static std::int32_t From(const AutomationValue& v) { return std::get<std::int32_t>(v); }
};

template <>
struct Arg<long> {
    static constexpr EngineParam kParam{ValueType::Long, false};
    static long From(const AutomationValue& v) { return std::get<std::int32_t>(v); }
};

template <>
struct Arg<bool> {
    // A flag travels as a 32-bit number, and any value but 0 is true, -1 included.
    static constexpr EngineParam kParam{ValueType::Long, false};
    static bool From(const AutomationValue& v) { return std::get<std::int32_t>(v) != 0; }
};

template <>
struct Arg<double> {
    static constexpr EngineParam kParam{ValueType::Double, false};
    static double From(const AutomationValue& v) { return std::get<double>(v); }
};

// Removes const and the reference first, so that a parameter declared const std::string& finds
// Arg<std::string>.
template <class P>
using ArgOf = Arg<std::remove_cvref_t<P>>;

// --- the engine's result, by the member's result kind

InvokeResult Status(bool ok) {
    // No reason is set here; ReasonOf adds it once the operation has returned.
    return {ok ? hresult::kOk : hresult::kFail, std::nullopt};
}

// For failures that do not pass through ReasonOf and so must bring their own reason.
InvokeResult Failure(std::uint32_t hr, Refusal refusal) {
    return {hr, std::nullopt, ManagerRefusal::Reason(refusal)};
}

InvokeResult WithValue(std::uint32_t hr, AutomationValue value) {
    return {hr, std::move(value)};
}

// The same number means different things by kind: 0 is a failure for a Flag, but a value returned
// with kOk for an Amount, a Total or a Field.
InvokeResult FromNumber(std::int64_t r, ResultKind kind) {
    // The engine's amounts are 32-bit by construction: it refuses lines that would leave
    // 32 bits, so nothing is cut here.
    const auto value = static_cast<std::int32_t>(r);
    switch (kind) {
        case ResultKind::Flag:
        case ResultKind::Flag32:
            return Status(r != 0);
        case ResultKind::Amount:
            // A negative amount fails but still carries its value. 0 passes here, and VerdictOf
            // later decides whether it needs a reason.
            return WithValue(r < 0 ? hresult::kFail : hresult::kOk, value);
        case ResultKind::Total:
        case ResultKind::Field:
            // The status stays kOk even for a negative number; for a Total, VerdictOf still counts
            // that as a failure, so the caller gets a reason beside the value.
            return WithValue(hresult::kOk, value);
        case ResultKind::None:
            return Status(true);
        default:
            return Status(false);  // a text kind on a number: a wiring fault, never success
    }
}

// Text and AnyText differ only on an empty string: Text fails without a value, AnyText succeeds
// with an empty one.
InvokeResult FromText(std::string_view win1251, ResultKind kind) {
    switch (kind) {
        case ResultKind::Text:
            if (win1251.empty()) {
                return Status(false);
            }
            [[fallthrough]];
        case ResultKind::AnyText:
            return WithValue(hresult::kOk, CodePage::Win1251ToUtf8(win1251));
        case ResultKind::None:
            return Status(true);
        default:
            // A numeric kind on a text result is a mismatch between the member's description and
            // its binding, reported as a failure.
            return Status(false);
    }
}

template <class R>
InvokeResult FromResult(R&& r, ResultKind kind) {
    using T = std::remove_cvref_t<R>;
    // A function that returns InvokeResult has chosen its own status, so the member's kind is not
    // applied to it.
    if constexpr (std::is_same_v<T, InvokeResult>) {
        return std::forward<R>(r);
    } else if constexpr (std::is_same_v<T, std::string>) {
        return FromText(r, kind);
    } else {
        // Booleans and integers of every width take this way, a true becoming 1. Any other result
        // type stops the build rather than failing during a call.
        static_assert(std::is_arithmetic_v<T>, "an engine result the bindings do not know");
        return FromNumber(static_cast<std::int64_t>(r), kind);
    }
}

// --- engine operations and the few members that are not one operation

using Call = InvokeResult (*)(CKV5Core&, const In&, ResultKind, ClientGone);

// Built per operation type: F is the pointer type, R its result, P the parameters the client
// supplies. Run has exactly the signature of Call, so its address can stand in the table.
template <class F, class R, class... P>
struct Adapter {
    static constexpr std::array<EngineParam, sizeof...(P)> kParams{ArgOf<P>::kParam...};

    template <F f>
    static InvokeResult Run(CKV5Core& engine, const In& in, ResultKind kind, ClientGone gone) {
        // Must come before Apply, which indexes the list once per parameter without checking its
        // length. Too many arguments are refused as well as too few.
        if (in.size() != sizeof...(P)) {
            return Status(false);
        }
        return Apply<f>(engine, in, kind, gone, std::index_sequence_for<P...>{});
    }

    // The index sequence pairs each parameter type with the argument at the same position, so that
    // in[0] is converted for the first P, in[1] for the second.
    template <F f, std::size_t... I>
    static InvokeResult Apply(CKV5Core& engine, const In& in, ResultKind kind, ClientGone gone,
                              std::index_sequence<I...>) {
        if constexpr (std::is_void_v<R>) {
            Invoke(f, engine, gone, ArgOf<P>::From(in[I])...);
            // A void operation has no result to judge, so 0 stands in for it: kind None gives
            // success, while Flag would report a failure. Such members therefore need a kind that
            // accepts 0.
            return FromNumber(0, kind);
        } else {
            return FromResult(Invoke(f, engine, gone, ArgOf<P>::From(in[I])...), kind);
        }
    }

    // Picks the calling form at compile time: a method on the engine, a free function that also
    // takes ClientGone, or a plain free function. For the first and the last the client's going is
    // not passed on.
    template <class... A>
    static decltype(auto) Invoke(F f, CKV5Core& engine, ClientGone gone, A&&... args) {
        if constexpr (std::is_member_function_pointer_v<F>) {
            return (engine.*f)(std::forward<A>(args)...);
        } else if constexpr (std::is_invocable_v<F, CKV5Core&, ClientGone, A...>) {
            return f(engine, gone, std::forward<A>(args)...);
        } else {
            return f(engine, std::forward<A>(args)...);
        }
    }
};

// Recovers the result and parameter types from the pointer's type. The general template has no
// body, so an operation of a shape not listed below does not compile.
template <class F>
struct AdapterOf;
template <class R, class... P>
struct AdapterOf<R (CKV5Core::*)(P...)> : Adapter<R (CKV5Core::*)(P...), R, P...> {};
template <class R, class... P>
struct AdapterOf<R (CKV5Core::*)(P...) const> : Adapter<R (CKV5Core::*)(P...) const, R, P...> {};
// For a function whose second parameter is ClientGone the later specialization is the more
// specific one and wins. Without it ClientGone would count as a client argument, and there is no
// Arg for it.
template <class R, class... P>
struct AdapterOf<R (*)(CKV5Core&, P...)> : Adapter<R (*)(CKV5Core&, P...), R, P...> {};
// An operation that waits as long as the client asks is also told when the client goes.
template <class R, class... P>
struct AdapterOf<R (*)(CKV5Core&, ClientGone, P...)>
    : Adapter<R (*)(CKV5Core&, ClientGone, P...), R, P...> {};

// The params span points at the adapter's static array, so a row can be copied and kept freely.
struct Row {
    std::string_view member;
    Call call;
    std::span<const EngineParam> params;
};

// The operation is a template argument, so each one gets its own Run. A wrong member name, in
// contrast, is not noticed by the compiler: it is plain text, compared when a call is made.
template <auto f>
constexpr Row Bind(std::string_view member) {
    using A = AdapterOf<decltype(f)>;
    return {member, &A::template Run<f>, A::kParams};
}

// Nothing that could not go out is reported as sent; a message longer than a frame holds is
// the caller's mistake, not the line's.
InvokeResult LowSendMessageToPrinter(CKV5Core& e, const std::string& message) {
    // The text is already converted here, so the size counts Windows-1251 bytes, one for each
    // Cyrillic letter, and not the client's UTF-8 bytes.
    if (message.size() > kMaxFrameMessage) {
        return {hresult::kInvalidArg, std::nullopt};
    }
    return Status(e.LowSendMessageToPrinter(message));
}
std::string LowGetNextPendingPrinterMessage(CKV5Core& e, ClientGone gone, long timeoutMs) {
    // The flag goes down with the time-out, so the engine can see during the wait that the client
    // has gone.
    return e.LowGetNextPendingPrinterMessage(timeoutMs, gone.flag);
}
void SetShowPrinterStatus(CKV5Core& e, std::int32_t on) {
    e.SetShowStatusDialogs(on != 0);
}
void SetShowErrorMessages(CKV5Core& e, std::int32_t on) {
    e.SetShowErrorMessages(on != 0);
}
// This wrapper and the account ones below pick one field out of a structure, because FromResult
// takes only texts, numbers and finished results.
std::string GetPrinterSerialNumber(CKV5Core& e) {
    return e.PrinterInfo().SerialNumber;
}
std::int32_t GetCheckSum(CKV5Core& e) {
    return e.Account().CheckSum;
}
std::int32_t GetCheckOnSaleTaxes(CKV5Core& e) {
    return e.Account().CheckOnSaleTaxes;
}
std::int32_t GetCheckReturnSum(CKV5Core& e) {
    return e.Account().CheckReturnSum;
}
std::int32_t GetCheckReturnOnSaleTaxes(CKV5Core& e) {
    return e.Account().CheckReturnOnSaleTaxes;
}
// A position that cannot be read is a failure, and the client's variable is left alone.
InvokeResult GetPrinterKeyPosition(CKV5Core& e) {
    const std::int16_t position = e.GetPrinterKeyPosition();
    if (position < 0) {
        return Status(false);
    }
    return WithValue(hresult::kOk, std::int32_t{position});
}
// The engine fills the counters as well as returning a text; only the text goes to the client, and
// the counters are dropped.
std::string GetDocumentsInfo(CKV5Core& e) {
    DocumentsCounters counters;
    return e.GetDocumentsInfo(counters);
}
template <std::string ModePasswords::*which>
void SetModePassword(CKV5Core& e, const std::string& password) {
    // The engine takes the passwords as one set, so the current set is read, one field replaced
    // and the whole written back. Starting from an empty set would wipe the others.
    ModePasswords passwords = e.GetModePasswords();
    passwords.*which = password;
    e.SetModePasswords(passwords);
}

using E = CKV5Core;

// Every member that drives the engine, in the interface's order.
constexpr Row kRows[] = {
    Bind<&LowSendMessageToPrinter>("LowSendMessageToPrinter"),
    Bind<&LowGetNextPendingPrinterMessage>("LowGetNextPendingPrinterMessage"),
    Bind<&SetShowPrinterStatus>("SetShowPrinterStatus"),
    Bind<&GetPrinterSerialNumber>("GetPrinterSerialNumber"),
    Bind<&E::GetPrinterConfigXML>("GetPrinterConfigXML"),
    Bind<&E::CheckMessagesMode>("SetCheckMessagesMode"),
    Bind<&E::OpenCheck>("OpenCheck"),
    Bind<&E::SetReturnCheckNumber>("SetReturnCheckNumber"),
    Bind<&E::OpenReturnCheck>("OpenReturnCheck"),
    Bind<&E::LongName>("LongName"),
    Bind<&E::SetCurrentCheckDirection>("SetCurrentCheckDirection"),
    Bind<&E::FiscalLine>("FiscalLine"),
    Bind<&E::FiscalLineEx>("FiscalLineEx"),
    Bind<&E::FreeTextLine>("FreeTextLine"),
    Bind<&GetCheckSum>("GetCheckSum"),
    Bind<&GetCheckOnSaleTaxes>("GetCheckOnSaleTaxes"),
    Bind<&GetCheckReturnSum>("GetCheckReturnSum"),
    Bind<&GetCheckReturnOnSaleTaxes>("GetCheckReturnOnSaleTaxes"),
    Bind<&E::ClearFreeTextLines>("ClearFreeTextLines"),
    Bind<&E::CloseCheck>("CloseCheck"),
    Bind<&E::CloseCheckEx>("CloseCheckEx"),
    Bind<&E::AbortCheck>("AbortCheck"),
    Bind<&E::CheckResult>("GetCheckResult"),
    Bind<&E::CheckCopy>("CheckCopy"),
    Bind<&E::SetOnSaleTaxes>("SetOnSaleTaxesPrintMode"),
    Bind<&E::MoveCash>("MoveCash"),
    Bind<&E::GetPrinterConfig>("GetPrinterConfig"),
    Bind<&GetPrinterKeyPosition>("GetPrinterKeyPosition"),
    Bind<&E::GetArticleInfo>("GetArticleInfo"),
    Bind<&E::GetArticleInfoXML>("GetArticleInfoXML"),
    Bind<&E::GetPrinterTime>("GetPrinterTime"),
    Bind<&E::GetCashInfo>("GetCashInfo"),
    Bind<&E::GetCashInfoXML>("GetCashInfoXML"),
    Bind<&E::GetFiscalInfo>("GetFiscalInfo"),
    Bind<&E::GetFiscalInfoXML>("GetFiscalInfoXML"),
    Bind<&E::GetTaxesInfo>("GetTaxesInfo"),
    Bind<&E::GetTaxesInfoXML>("GetTaxesInfoXML"),
    Bind<&E::OpenTextDocument>("OpenTextDocument"),
    Bind<&E::CloseTextDocument>("CloseTextDocument"),
    Bind<&E::NullCheck>("NullCheck"),
    Bind<&E::XReportFromRegisters>("XReport"),
    Bind<&E::ZReport>("ZReport"),
    Bind<&E::ArticleReport>("ArticleReport"),
    Bind<&E::DiscountReport>("DiscountReport"),
    Bind<&E::PeriodicalFiscalReport>("PeriodicalFiscalReport"),
    Bind<&E::PeriodicalFiscalReportDate>("PeriodicalFiscalReportDate"),
    Bind<&E::Feed>("Feed"),
    Bind<&E::SetPrintingDoubleWidth>("SetPrintingDoubleWidth"),
    Bind<&E::SetTableMode>("SetTableMode"),
    Bind<&E::PutToDisplay>("PutToDisplay"),
    Bind<&E::OpenCashBox>("OpenCashBox"),
    Bind<&E::CutAndBeep>("CutAndBeep"),
    Bind<&E::SetInternalTime>("SetInternalTime"),
    Bind<&E::SetDeptAlias>("SetDeptAlias"),
    Bind<&E::SetCheckHeadLine>("SetCheckHeadLine"),
    Bind<&E::SetCheckBottomLine>("SetCheckBottomLine"),
    Bind<&E::CheckResultXML>("GetCheckResultXML"),
    Bind<&E::SetTaxesCalcMode>("SetTaxesCalcMode"),
    Bind<&SetShowErrorMessages>("SetShowErrorMessages"),
    Bind<&E::GetLastErrorMessage>("GetLastErrorMessage"),
    Bind<&E::ZReportAsync>("ZReportAsync"),
    Bind<&E::XReportFromRegistersAsync>("XReportAsync"),
    Bind<&E::SetArticleMode>("SetArticleMode"),
    Bind<&GetDocumentsInfo>("GetDocumentsInfo"),
    Bind<&E::GetDocumentsInfoXML>("GetDocumentsInfoXML"),
    Bind<&SetModePassword<&ModePasswords::registration>>("SetRegistrationModePassword"),
    Bind<&SetModePassword<&ModePasswords::reports>>("SetReportsModePassword"),
    Bind<&SetModePassword<&ModePasswords::programming>>("SetProgrammingModePassword"),
    Bind<&E::GetLastErrorCode>("GetLastErrorCode"),
    Bind<&E::LineTaxes>("GetLastLineTaxes"),
    Bind<&E::SetReturnCheckNumberStr>("SetReturnCheckNumberStr"),
    Bind<&E::SetLinePrintingOn>("SetLinePrintingOn"),
    Bind<&E::SetCheckBottomLineEx>("SetCheckBottomLineEx"),
    Bind<&E::SetDiscountPrintMode>("SetDiscountPrintMode"),
    Bind<&E::SetContinousPaperPrintMode>("SetContinousPaperPrintMode"),
    Bind<&E::OpenGoodsGroup>("OpenGoodsGroup"),
    Bind<&E::CloseGoodsGroup>("CloseGoodsGroup"),
    Bind<&E::SetCurrentCurrency>("SetCurrentCurrency"),
    Bind<&E::PutToExternalDisplay>("PutToExternalDisplay"),
    Bind<&E::Storn>("Storn"),
    Bind<&E::SetDiscountUpcountTotalsName>("SetDiscountUpcountTotalsName"),
    Bind<&E::SetDoubledTaxCalcMode>("SetDoubledTaxCalcMode"),
    Bind<&E::PrintBarcode>("PrintBarcode"),
    Bind<&E::PrintZeroZReport>("PrintZeroZReport"),
};

// --- why a call failed

// Whether a result is a failure, by the member's result kind. An amount or a total of 0 and
// an empty free text are what some members give for failure and others for a plain
// answer (a line sold at price 0, no message within the wait): they count as failures only
// when something refused the call.
enum class Verdict { Succeeded, Failed, FailedIfRefused };

// Judges the call only to decide on a reason; the status and value stay as they are. With status
// kOk, a Total of -1 is Failed, an Amount of 0 is FailedIfRefused and a Field of 0 is Succeeded.
Verdict VerdictOf(ResultKind kind, const InvokeResult& r) {
    if (r.hr != hresult::kOk) {
        return Verdict::Failed;
    }
    // A success without a value, as Flag and None members give, has nothing more to examine.
    if (!r.value) {
        return Verdict::Succeeded;
    }
    if (kind == ResultKind::Amount || kind == ResultKind::Total) {
        const auto* number = std::get_if<std::int32_t>(&*r.value);
        if (number != nullptr && *number < 0) {
            return Verdict::Failed;
        }
        return number != nullptr && *number == 0 ? Verdict::FailedIfRefused : Verdict::Succeeded;
    }
    if (kind == ResultKind::AnyText) {
        const auto* text = std::get_if<std::string>(&*r.value);
        return text != nullptr && text->empty() ? Verdict::FailedIfRefused : Verdict::Succeeded;
    }
    return Verdict::Succeeded;
}

// The engine turns these down on its own, before the device hears of them, without a code.
enum class When { CheckClosed, CheckOpen, Always };

// One refusal that the engine makes without recording it, recognised afterwards from the member
// and the check's state.
struct OwnRefusal {
    std::string_view member;
    When when;  // the state of the check as the call began
    Refusal refusal;
};

// Consulted only for a call that did not plainly succeed and left no recorded reason. Names must
// match the interface's spelling exactly; one that does not is passed over, and a definite failure
// then reads as Failed.
constexpr OwnRefusal kOwnRefusals[] = {
    {"LongName", When::CheckClosed, Refusal::NoCheckOpen},
    {"SetCurrentCheckDirection", When::CheckClosed, Refusal::NoCheckOpen},
    {"FiscalLine", When::CheckClosed, Refusal::NoCheckOpen},
    {"FiscalLineEx", When::CheckClosed, Refusal::NoCheckOpen},
    {"CloseCheck", When::CheckClosed, Refusal::NoCheckOpen},
    {"CloseCheckEx", When::CheckClosed, Refusal::NoCheckOpen},
    {"OpenTextDocument", When::CheckOpen, Refusal::CheckIsOpen},
    {"CloseTextDocument", When::CheckOpen, Refusal::CheckIsOpen},
    {"SetInternalTime", When::CheckOpen, Refusal::CheckIsOpen},
    {"CheckCopy", When::CheckOpen, Refusal::CheckIsOpen},
    {"SetCheckMessagesMode", When::CheckOpen, Refusal::CheckIsOpen},
    {"GetLastErrorMessage", When::Always, Refusal::NothingRecorded},
    {"GetLastErrorCode", When::Always, Refusal::NothingRecorded},
};

std::optional<Refusal> OwnRefusalOf(const MemberInfo& member, bool checkWasOpen) {
    for (const OwnRefusal& r : kOwnRefusals) {
        // For a row other than Always, both sides must agree: CheckOpen with an open check gives
        // true == true, CheckClosed with a closed one false == false. So LongName yields
        // NoCheckOpen only when the check was closed.
        const bool applies = r.when == When::Always || (r.when == When::CheckOpen) == checkWasOpen;
        if (r.member == member.name && applies) {
            return r.refusal;
        }
    }
    return std::nullopt;
}

// Only statuses that name their cause are translated. A plain kFail gives nothing, which lets
// ReasonOf go on to the engine's own refusals.
std::optional<Refusal> RefusalOfStatus(std::uint32_t hr) {
    switch (hr) {
        case hresult::kOutOfMemory:
            return Refusal::OutOfMemory;
        case hresult::kInvalidArg:
            return Refusal::InvalidArgument;
        default:
            return std::nullopt;
    }
}

// What the engine recorded during the call wins; then the engine's own refusals, which
// record nothing; a definite failure that nothing explains still gets a reason.
std::optional<FailureReason> ReasonOf(const MemberInfo& member, const InvokeResult& result,
                                      const std::optional<FailureReason>& recorded,
                                      bool checkWasOpen) {
    const Verdict verdict = VerdictOf(member.result, result);
    // A plain success ends here without a reason, even if the engine recorded a failure on the
    // way.
    if (verdict == Verdict::Succeeded) {
        return std::nullopt;
    }
    if (recorded) {
        FailureReason reason = *recorded;
        // The engine's texts are Windows-1251 and the caller expects UTF-8. The manager's own
        // messages are UTF-8 already and must not be converted again.
        reason.message = CodePage::Win1251ToUtf8(reason.message);
        return reason;
    }
    // The status comes before the member's own refusals, so an overlong message reads as
    // InvalidArgument.
    std::optional<Refusal> refusal = RefusalOfStatus(result.hr);
    if (!refusal) {
        refusal = OwnRefusalOf(member, checkWasOpen);
    }
    if (refusal) {
        return ManagerRefusal::Reason(*refusal);
    }
    // FailedIfRefused does not enter: an amount of 0 that nothing refused is a plain answer and
    // leaves without a reason.
    if (verdict == Verdict::Failed) {
        return ManagerRefusal::Reason(Refusal::Failed);
    }
    return std::nullopt;
}

// Compares names one by one and gives null for a member that is not bound. The pointer leads into
// the constant table, so it stays valid.
const Row* RowOf(const MemberInfo& member) {
    for (const Row& row : kRows) {
        if (row.member == member.name) {
            return &row;
        }
    }
    return nullptr;
}

}  // namespace

bool MemberBinding::Binds(const MemberInfo& member) {
    return RowOf(member) != nullptr;
}

// An empty span means either no parameters or no binding; Binds tells the two apart.
std::span<const MemberBinding::EngineParam> MemberBinding::EngineParams(const MemberInfo& member) {
    const Row* row = RowOf(member);
    return row != nullptr ? row->params : std::span<const EngineParam>{};
}

// Reports every failure through the result: exceptions from the conversions or the engine are
// caught here and become a status.
InvokeResult MemberBinding::Invoke(const MemberInfo& member, CKV5Core& engine,
                                   const std::vector<AutomationValue>& in, ClientGone gone) {
    try {
        const Row* row = RowOf(member);
        if (row == nullptr) {
            return Failure(hresult::kFail, Refusal::Failed);
        }
        // Has to precede ResumeLostLine, so that what the resume finds is counted to this call.
        engine.BeginCall();
        // A device back after its line was lost is logged in again first, without the till's
        // Done and Init; what that found (a check it cancelled) is this call's reason.
        engine.ResumeLostLine();
        // Read after the resume, which may cancel a check, and before the operation, which may
        // open or close one. Reading it later would match the wrong rows of kOwnRefusals.
        const bool checkWasOpen = engine.CheckOpen();
        InvokeResult result = row->call(engine, in, member.result, gone);
        // Replaces whatever reason the operation's own result carried.
        result.reason = ReasonOf(member, result, engine.CallFailure(), checkWasOpen);
        return result;
    } catch (const std::bad_alloc&) {
        // Gives no reason, since composing its strings could need memory again, and an exception
        // thrown in this handler would not be caught by the next one.
        return {hresult::kOutOfMemory, std::nullopt, std::nullopt};
    } catch (...) {
        // A std::get on a value of the wrong type ends here too, as an ordinary failure.
        return Failure(hresult::kFail, Refusal::Failed);
    }
}

}  // namespace kv5
