/*
 * Turns a Refusal into the FailureReason handed to a caller, by looking it up in one constant
 * table of codes and messages.
 */
#include "manager_refusal.h"

#include <iterator>
#include <string>
#include <utility>

#include "string_table.h"

namespace kv5 {

namespace {

// "The register is locked by another program: ", the holder's name follows.
constexpr unsigned kLockedByOther = 3024;

// Failed has to stay the last row, because Reason falls back on the last row for a value it does
// not find.
constexpr ManagerRefusal::Row kRefusals[] = {
    {Refusal::NotAttached, "NOTATTACHED", 0,
     "Об'єкт не під'єднано до ЕККР: спочатку викличте Init."},
    {Refusal::InvalidPort, "INVALIDPORT", 0, "Неправильний номер порта: потрібне число, більше 0."},
    {Refusal::NoCallerName, "NOCALLERNAME", 0, "Не задано назву програми (CallerApplicationName)."},
    {Refusal::InvalidArgument, "INVALIDARG", 0, "Неприпустиме значення параметра."},
    {Refusal::LockedByOther, "LOCKED", kLockedByOther, {}},
    {Refusal::LockTimeout, "LOCKTIMEOUT", 0,
     "Не вдалося заблокувати ЕККР за відведений час: його тримає інша програма."},
    {Refusal::LoginFailed, "LOGINFAILED", 0,
     "Не вдалося під'єднатися до ЕККР: вхід, розпочатий іншою програмою, не вдався."},
    {Refusal::PortClosing, "PORTCLOSING", 0, "Порт ЕККР закривається: виклик не виконано."},
    {Refusal::NoCheckOpen, "NOCHECKOPEN", 0, "Чек не відкрито."},
    {Refusal::CheckIsOpen, "CHECKISOPEN", 0, "Операція неможлива, поки відкрито чек."},
    {Refusal::NothingRecorded, "NOERRORRECORDED", 0, "Помилок не зареєстровано."},
    {Refusal::OutOfMemory, "OUTOFMEMORY", 0, "Недостатньо пам'яті."},
    {Refusal::Failed, "FAILED", 0, "Операцію не виконано."},
};

}  // namespace

std::span<const ManagerRefusal::Row> ManagerRefusal::Rows() {
    return kRefusals;
}

// The scan runs through the whole table and keeps the matching row; with each refusal listed once,
// the order of the other rows does not matter.
FailureReason ManagerRefusal::Reason(Refusal refusal, std::string_view detailUtf8) {
    const Row* found = &kRefusals[std::size(kRefusals) - 1];
    for (const Row& row : kRefusals) {
        found = row.refusal == refusal ? &row : found;
    }
    // Message number 0 selects the row's own text. LockedByOther has none and takes string 3024,
    // to which the holder's name is then joined without a separator.
    std::string message(found->message != 0 ? StringTable::Utf8(found->message) : found->utf8);
    message += detailUtf8;
    return {std::string(found->code), std::move(message), ReasonSource::Manager};
}

}  // namespace kv5
