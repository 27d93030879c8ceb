/*
 * Holds the meanings of the error codes as fixed tables of Ukrainian and English text, and looks a
 * code up in them. The rows are split by where a code comes from: the device's replies, the codes
 * the manager sets itself, and the calls it turns down. Each table is handed out whole as a span,
 * and Find goes through the same three spans, so a page made from the tables and a lookup by code
 * draw on the same rows. The data are constants that live as long as the program, so nothing has
 * to be set up first and no order of calls is needed.
 */
#include "device_code_docs.h"

#include <algorithm>

namespace kv5 {

namespace {

using Row = DeviceCodeDocs::Row;

// The fields of a Row are filled by position: code, Ukrainian, English, setBy. All four are string
// views, so two texts put in the wrong order still compile and show only to a reader. Nothing in a
// Row marks a warning apart from a failure, and the prefix does not tell either: HARDLCD,
// SOFTREPL, SOFTREGIST, SOFT24HOUR and SOFTPAPER are warnings only by the first word of their
// texts. Two codes may share a text, as HARDSENSOR and HARDPOINT do, but a code must have one row.
constexpr Row kReplies[] = {
    {"SOFTBLOCK", "Неправильний формат посилки, можливо збій у каналі зв'язку.",
     "Malformed message; the line may be faulty.", ""},
    {"SOFTNREP", "Потрібен Z-звіт, щоб працювати далі.", "A Z report is needed to go on.", ""},
    {"SOFTSYSLOCK", "Ключ у положенні «Відключено»; переведіть ключ у робоче положення.",
     "The key is in the off position; turn it to a working position.", ""},
    {"SOFTCOMMAN", "Невідома ЕККР команда; можливий збій у каналі зв'язку.",
     "A command the device does not know; the line may be faulty.", ""},
    {"SOFTPROTOC", "Команда не відповідає очікуваній послідовності; перевірте програму.",
     "The command is out of the sequence the device expects; check the program.", ""},
    {"SOFTZREPOR", "Z-звіт не сформовано через помилку чи аварію.",
     "The Z report was not made because of an error or a failure.", ""},
    {"SOFTFMFULL", "Фіскальна пам'ять переповнена; зверніться до сервісного центру.",
     "The fiscal memory is full; call the service centre.", ""},
    {"SOFTTIMER", "Годинник ЕККР показує час, раніший за останній Z-звіт.",
     "The device clock is earlier than the last Z report.", ""},
    {"SOFTPARAM", "Невірний тип, кількість або значення параметрів команди.",
     "Wrong type, number or value of the command's parameters.", ""},
    {"SOFTUPAS", "Неправильний пароль касира.", "Wrong cashier password.", ""},
    {"SOFTCHECK", "Суми чека не узгоджуються між собою або з розрахунковими.",
     "The check's figures do not agree with each other or with the computed ones.", ""},
    {"SOFTFACT", "ЕККР не має заводського номера; зверніться до виробника.",
     "The device has no serial number; call the maker.", ""},
    {"SOFTSLWORK", "Переведіть ключ у положення «РЕЄСТРАЦІЯ» (Р).",
     "Turn the key to R (registration).", ""},
    {"SOFTSLPROG", "Переведіть ключ у положення «ПРОГРАМУВАННЯ» (П).",
     "Turn the key to P (programming).", ""},
    {"SOFTSLZREP", "Переведіть ключ у положення «X-ЗВІТ» (X).", "Turn the key to X (X report).",
     ""},
    {"SOFTSLNREP", "Переведіть ключ у положення «Z-ЗВІТ» (Z).", "Turn the key to Z (Z report).",
     ""},
    {"SOFTREPL", "Попередження: значення вже є у фіскальній пам'яті.",
     "Warning: the value is already in the fiscal memory.", ""},
    {"SOFTREGIST", "Попередження: у фіскальній пам'яті немає реєстраційних даних.",
     "Warning: the fiscal memory holds no registration data.", ""},
    {"SOFTMONEY", "У фіскальній пам'яті немає грошової одиниці; зверніться до сервісного центру.",
     "The fiscal memory holds no currency; call the service centre.", ""},
    {"SOFTOVER", "Переповнення розрядності чисел під час обчислень.",
     "A number overflowed in the device's arithmetic.", ""},
    {"HARDPAPER", "Немає паперу; вставте папір і перевірте, як він проходить датчики.",
     "Out of paper; load paper and check its path past the sensors.", ""},
    {"HARDSENSOR", "Можливо, ЕККР зім'яв папір або зламався.",
     "The device may have jammed the paper or broken down.", ""},
    {"HARDPOINT", "Можливо, ЕККР зім'яв папір або зламався.",
     "The device may have jammed the paper or broken down.", ""},
    {"HARDTXD", "Помилка в каналі зв'язку (парність).", "Line error (parity).", ""},
    {"HARDTIMER", "Системний годинник несправний; зверніться до сервісного центру.",
     "The system clock is faulty; call the service centre.", ""},
    {"HARDMEMORY", "Помилка запису до фіскальної пам'яті; робота неможлива.",
     "Writing the fiscal memory failed; the device cannot go on.", ""},
    {"HARDLCD", "Попередження: дисплей несправний.", "Warning: the display is faulty.", ""},
    {"SHUTDOWN", "Час технічного обслуговування; ЕККР заблоковано.",
     "Service is due; the device is blocked.", ""},
    {"SOFTNEED", "Недостатньо готівки в касі для видачі.",
     "Not enough cash in the drawer to pay out.", ""},
    {"SOFTACTIVE", "Команда руху пального до неактивної колонки чи резервуара.",
     "A fuel movement command for an inactive pump or tank.", ""},
    {"SOFTFMTEST", "Пошкоджено основні фіскальні реквізити у фіскальній пам'яті.",
     "The main fiscal data in the fiscal memory are corrupt.", ""},
    {"SOFTOPTEST", "Пошкоджено денні фіскальні дані в оперативній пам'яті.",
     "The day's fiscal data in working memory are corrupt.", ""},
    {"SOFT24HOUR", "Попередження: зміна триває понад 24 години; потрібен Z-звіт.",
     "Warning: the day has lasted over 24 hours; make a Z report.", ""},
    {"SOFTDIFART", "Для запрограмованого артикула змінено назву, податки чи подільність.",
     "The name, taxes or divisibility of a programmed article changed.", ""},
    {"SOFTBADART", "Невірний номер артикула (не 1-9999 або не активований).",
     "Wrong article number (outside 1-9999 or not activated).", ""},
    {"SOFTCOPY", "Переповнено буфер копії (понад 110 рядків); копію чека не надрукувати.",
     "The copy buffer is full (over 110 lines); the check cannot be copied.", ""},
    {"SOFTOVART", "Забагато рядків з артикулом у чеку (понад 100).",
     "Too many article lines in the check (over 100).", ""},
    {"SOFTOVTRK", "Забагато команд SETR (понад 5).", "Too many SETR commands (over 5).", ""},
    {"SOFTBADDISC", "Знижка більша за суму рядка.", "The discount exceeds the line sum.", ""},
    {"SOFTBADCS", "Контрольна сума блока даних не збігається.",
     "The data block's checksum does not match.", ""},
    {"SOFTARTMODE", "Невірний режим артикулів; запрограмуйте його (SetArticleMode).",
     "Wrong article mode; program it (SetArticleMode).", ""},
    {"SOFTPAPER", "Попередження: папір майже закінчився.", "Warning: the paper is running out.",
     ""},
    {"SOFTDISCPOS", "Невірний номер фіскальної позиції для знижки.",
     "Wrong fiscal position number for a discount.", ""},
};

// Here setBy is filled, with member names or with a condition in words, so it is text to read and
// not a list to parse. Three rows lie close together and must stay apart: LINELOST is the line
// itself failing, CHECKLOST a check the device no longer holds once the line is back,
// CHECKLEFTOPEN a check it still holds from an earlier session. Neighbouring literals are joined
// exactly as they stand, so the space before a closing quote, as after "what" in PORTOPENERROR,
// keeps two words from running together.
constexpr Row kManagerCodes[] = {
    {"CONNTIMEOUT", "Немає зв'язку або ЕККР не відповідає; перевірте кабель і порт.",
     "No connection or the device does not answer; check the cable and the port.",
     "any wait for the device that runs out of time"},
    {"PORTOPENERROR",
     "Не вдалося відкрити порт; повідомлення називає пристрій, причину від системи і що робити.",
     "The port could not be opened; the message names the device, the system's reason and what "
     "to do (no such device, add the user to the dialout group, another program holds it).",
     "Init, the login after a lost line"},
    {"TOOBIGQTY", "Завелика кількість для одного рядка чека.",
     "The quantity is too large for one check line.", "FiscalLine, FiscalLineEx"},
    {"INVALIDTAX", "Невірний індекс податкової ставки для цієї моделі ЕККР.",
     "A tax index this device model does not have.", "FiscalLine, FiscalLineEx"},
    {"NEGATIVEDISCOUNT", "Від'ємна сума знижки чи надбавки.",
     "A negative discount or markup amount.", "FiscalLineEx"},
    {"INVALIDARTICLE", "Номер артикула, код якого збігся б з кодом іншого артикула.",
     "An article number whose code would name another article.",
     "FiscalLine, FiscalLineEx, GetArticleInfo"},
    {"TOOBIGSUM", "Сума рядка або чека не вміщується у поле ЕККР.",
     "The line or check sum does not fit the device's field.", "FiscalLine, FiscalLineEx"},
    {"LINEUNKNOWN", "ЕККР не відповів на рядок чека; чек скасовано.",
     "The device did not answer a check line; the check was cancelled.",
     "FiscalLine, FiscalLineEx"},
    {"SHORTPAYMENT", "Сплачено менше, ніж сума чека.", "Paid less than the check total.",
     "CloseCheckEx"},
    {"INVALIDTIME", "Невірний час для SetInternalTime.",
     "A time out of range for "
     "SetInternalTime.",
     "SetInternalTime"},
    {"PORTWRITEERROR", "Не вдалося записати в порт ЕККР.", "Writing to the device's port failed.",
     "any command sent to the device"},
    {"CHECKLEFTOPEN", "На ЕККР лишився відкритий чек попереднього сеансу.",
     "A check of an earlier session was left open on the device.",
     "Init; the first call after a lost line came back"},
    {"LINELOST", "Зв'язок з ЕККР втрачено; наступна команда з'єднається знову.",
     "The device's line is lost (unplugged, switched off); the system's reason follows. Every "
     "command fails at once until the device is back; the next call then logs in again.",
     "any command sent to the device"},
    {"CHECKLOST", "Чек, відкритий до втрати зв'язку, не завершено.",
     "The check open when the line was lost is gone: the device no longer holds it.",
     "the first call after a lost line came back"},
};

// Some rows overlap, and the narrower one says more: port number 0 belongs to INVALIDPORT and a
// missing program name to NOCALLERNAME, though both are E_INVALIDARG just as INVALIDARG is. LOCKED
// means another program holds the lock when a changing member is called; LOCKTIMEOUT means a wait
// for the lock ran out. NOCHECKOPEN and CHECKISOPEN are opposites, so no member stands in both of
// their lists. FAILED is the general case in words only: Find does not fall back to it for a code
// it does not know.
constexpr Row kRefusals[] = {
    {"NOTATTACHED", "Об'єкт не під'єднано до ЕККР: спочатку викличте Init.",
     "The object is not attached: call Init first.", "any device member before Init or after Done"},
    {"INVALIDPORT", "Неправильний номер порта: потрібне число, більше 0.",
     "Wrong port number: it must be above 0.", "Init (E_INVALIDARG)"},
    {"NOCALLERNAME", "Не задано назву програми.", "No CallerApplicationName given.",
     "Init (E_INVALIDARG)"},
    {"INVALIDARG", "Неприпустиме значення параметра.", "A value the member cannot take.",
     "E_INVALIDARG, e.g. a raw message longer than a frame"},
    {"LOCKED", "ЕККР заблоковано іншою програмою.",
     "Another program holds the lock; its name follows.",
     "members that change the device, while another program holds the lock"},
    {"LOCKTIMEOUT", "Не вдалося заблокувати ЕККР за відведений час.",
     "The lock was not free within the time-out.", "LockPrinter, the first Init"},
    {"LOGINFAILED", "Вхід, розпочатий іншою програмою, не вдався.",
     "The login another program started did not connect.", "a second Init on the port"},
    {"PORTCLOSING", "Порт ЕККР закривається.", "The port is ending and takes no more calls.",
     "any member while the port ends"},
    {"NOCHECKOPEN", "Чек не відкрито.", "No check is open.",
     "FiscalLine, FiscalLineEx, LongName, SetCurrentCheckDirection, CloseCheck, CloseCheckEx"},
    {"CHECKISOPEN", "Операція неможлива, поки відкрито чек.", "Not possible while a check is open.",
     "CheckCopy, OpenTextDocument, CloseTextDocument, SetInternalTime, SetCheckMessagesMode"},
    {"NOERRORRECORDED", "Помилок не зареєстровано.", "Nothing was recorded.",
     "GetLastErrorMessage, GetLastErrorCode"},
    {"OUTOFMEMORY", "Недостатньо пам'яті.", "The manager ran out of memory.", "E_OUTOFMEMORY"},
    {"FAILED", "Операцію не виконано.", "Failed without a cause the manager can name.",
     "any member"},
};

}  // namespace

// The code is compared whole and with its case: "SOFTPAPER" finds its row, while "softpaper" or
// the same word with a trailing space gives nullptr. The scan is linear, so the rows need not be
// sorted. The pointer leads into a constant table: a caller may keep it for as long as the program
// runs and must not free it.
const DeviceCodeDocs::Row* DeviceCodeDocs::Find(std::string_view code) {
    // The tables are tried in turn and the first match wins, so a code entered in two of them
    // would hide its later row. LOCKED, for one, is passed over in the replies and the manager
    // codes and then found as the fifth refusal.
    for (const std::span<const Row> rows : {DeviceReplies(), ManagerCodes(), Refusals()}) {
        const auto it = std::find_if(rows.begin(), rows.end(),
                                     [&](const Row& row) { return row.code == code; });
        if (it != rows.end()) {
            // Makes a plain pointer to the row out of the span's iterator. The span ends with the
            // return, but the array it looks at does not, so the pointer stays valid.
            return &*it;
        }
    }
    return nullptr;
}

// A return type written in front is looked up outside the class, so the bare Row is the alias at
// the top of the file; without it this line would need DeviceCodeDocs::Row, as Find has.
std::span<const Row> DeviceCodeDocs::DeviceReplies() {
    // The span takes its length from the array, so a row added to the table reaches both this list
    // and Find with no count to update.
    return kReplies;
}

std::span<const Row> DeviceCodeDocs::ManagerCodes() {
    return kManagerCodes;
}

std::span<const Row> DeviceCodeDocs::Refusals() {
    return kRefusals;
}

}  // namespace kv5
