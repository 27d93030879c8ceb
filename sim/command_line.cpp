/*
 * Turns the simulator's command-line arguments into a SimOptions and builds the help text, both
 * from one table of options. Parsing looks up each option name in that table, whose member
 * pointers tell which SimOptions member to set and whether a value is expected. Checks on the
 * finished result, such as the one for --link, run after the last argument, so --link may stand
 * anywhere. Mistakes leave as std::invalid_argument. The help joins fixed texts with rows
 * generated from the option table and the model catalog, so the rows follow their tables while the
 * fixed texts are kept up by hand.
 */
#include "command_line.h"

#include <algorithm>
#include <array>
#include <stdexcept>

#include "line_timing.h"

namespace kv5sim {
namespace {

// Column where the descriptions start in both help lists. The longest option head, "
// --mode-passwords R,X,P", has 24 characters, which leaves exactly the two blanks helpLine asks
// for. A longer head would push its first line to the right of this column while its continuation
// lines stayed at it, so raise the constant when adding such an option.
constexpr std::size_t kHelpColumn = 26;

// Ends with the "Options:" heading, so the rows from optionsHelp have to come straight after it.
// Nothing ties this synopsis to kOptions: a new option must be added here as well to show in it.
// --wire-rate, --help and --version appear in the generated rows alone.
constexpr std::string_view kUsage =
    "Usage: korvel-sim --link PATH [--model M] [--replies FILE] [--control SOCKET_PATH]\n"
    "                  [--log FILE] [--password PW] [--mode-passwords R,X,P]\n"
    "                  [--key R|X|Z|P|O] [--only-speed BAUD]\n"
    "                  [--probe-reply TEXT] [--silent-after-login]\n"
    "                  [--tape FILE] [--state FILE] [--pace] [--latency MS]\n"
    "                  [--replay LOG] [--parent-pid PID]\n"
    "\n"
    "Plays a Korvel fiscal cash register on a pseudo-terminal, for the KV5 manager, its\n"
    "tests and benchmarks. The host opens PATH as the register's serial port.\n"
    "\n"
    "Options:\n";

// Opens with a line break to leave a blank line after the last option row. The rows that
// modelsHelp puts below it show the class number a user needs for the classN form.
constexpr std::string_view kModelsHead =
    "\n"
    "Models (--model takes the name, or classN for the model class a host detects):\n";

// Printed as written, with no wrapping, so a literal without its line break runs into the next.
// The figures have to agree with each other: CFIS is 4 letters and 22 fields of 12, 4 + 264 = 268
// characters, the 22 being 1 + 8 + 1 + 1 for sales and the same for returns; ARTD is 4 + 24 + 1 +
// 8 + 10 + 10 + 9 = 66; a missing discount is 1 + 13 + 9 = 23 zeros. At 115200 baud, 12 bits a
// byte make 9600 bytes a second, so 1100 bytes take about 115 ms.
constexpr std::string_view kDetails =
    "\n"
    "Start-up: the simulator opens a pseudo-terminal, starts listening on the control\n"
    "socket, and only then links PATH to the pseudo-terminal, so PATH appearing means it\n"
    "is ready. SIGTERM or SIGINT stop it; it removes PATH and the socket and exits 0.\n"
    "The host may close and reopen PATH at any time.\n"
    "\n"
    "The line: frames FD <message> <length> FE 00 <check>, messages in code page 866,\n"
    "and the bare probe byte 0x55, answered READY. Every frame is checked: a wrong\n"
    "length byte, a missing 00, a wrong check byte, or more than 1100 bytes without FE\n"
    "make a bad frame, which is logged and counted but never answered. Bytes outside\n"
    "frames are logged as junk.\n"
    "\n"
    "Commands the device knows itself (money in kopecks):\n"
    "    UPAS<password:10><name>  login: READY if the blank-padded field of ten\n"
    "                             characters is the password, else SOFTUPAS\n"
    "    CONF, CONf               the configuration record, with the register's date\n"
    "                             and time, then READY; the key position is its bit\n"
    "                             (1 R, 2 X, 4 Z, 8 P, 0 O) after CONF, its digit\n"
    "                             after CONf; the Korvel-7 shows its mode 0, 1, 2, 3\n"
    "                             as O, R, X, P\n"
    "    CNAL                     the eight tax rates, then READY\n"
    "    GLCN                     the document counters, then READY: last check,\n"
    "                             document and service document, the article mode,\n"
    "                             1 when a Z report was made and nothing registered\n"
    "                             since, and the last Z report's number\n"
    "    dset                     display settings, then READY (classes 8 and 9)\n"
    "    SVSL<mode><password>     the Korvel-7's working mode (class 7): 0 off (no\n"
    "                             password), 1 registration, 2 reports, 3\n"
    "                             programming, each with its mode password\n"
    "                             (--mode-passwords); a wrong one: SOFTPARAM\n"
    "  A check:\n"
    "    PREP<department>         open a check (15 characters on family 1, else 2);\n"
    "                             the first check or cash movement opens the day\n"
    "    FISC, BFIS               a sale or return line in the short form; or, in\n"
    "                             article mode 2 outside classes 5, 6, 8 and 9, in\n"
    "                             the long form\n"
    "    FICD, BFCD               the long form with nine-digit articles, on classes\n"
    "                             5, 6, 8 and 9 in article mode 2 (here KV-610),\n"
    "                             which take no FISC or BFIS then\n"
    "                             A line is answered FISC<the taxes it adds on top>\n"
    "                             and READY; its sum must be price x quantity\n"
    "                             (divisible: in thousandths, rounded half up), else\n"
    "                             SOFTCHECK. The first line with an article number\n"
    "                             fixes the article's name, kind and taxes; a later\n"
    "                             one that differs is refused with SOFTDIFART.\n"
    "      short form: name:12 sum:9 price:9 quantity:5 kind (1 piece, 0 divisible)\n"
    "        0, then 8 tax blocks of 6: rate J's letter (А..З), its type and four\n"
    "        rate digits as programmed, or 000000; article:4 (up to 9999; above, a\n"
    "        letter A..K for the thousands from 10, and three digits)\n"
    "      long form: name:24 sum:9 price:9 quantity:6 kind 0, two tax letters ('0'\n"
    "        for none; the same letter twice charges that rate twice), article:4, or\n"
    "        article:9 for FICD and BFCD\n"
    "      then, in both: optionally '-' discount or '+' markup, name:13, amount:9\n"
    "        (or 23 zeros for none), then on family 1 the rest of the goods name\n"
    "    FINF<name>               the long name of the next line\n"
    "    TEXT<below><journal><double><text>\n"
    "                             a free text line printed with the next check or\n"
    "                             text document\n"
    "    CTXT                     forget the free text lines\n"
    "    BCHN<numbers>            the checks a return check returns goods from\n"
    "    STRN                     cancel the last line of the check (classes 8, 9)\n"
    "    PCOD<below><journal>0<barcode:4-17>\n"
    "                             a barcode printed with the check (classes 8, 9)\n"
    "    COMP<sales:10><returns:10><packing:10><cheque:10><credit:10><cash:10>\n"
    "                             close: the sums must agree with the register's and\n"
    "                             the payment cover the amount due, unless all six\n"
    "                             are zero (paid in cash, exactly); answered COMP and\n"
    "                             nine fields of 10 (check number, amount due, taxes\n"
    "                             on top, included, profit, returns, their three\n"
    "                             taxes), then READY\n"
    "    CANC                     cancel the open check, if any\n"
    "  Taxes are charged per rate on the check's total, rounded half up (PPMD1, the\n"
    "  default), or per line as a host charges them with PPMD: added and profit taxes\n"
    "  rounded down, included taxes rounded up.\n"
    "  Reports, each printed as a service document; none while a check or text\n"
    "  document is open (SOFTPROTOC):\n"
    "    ZREP1                    X report: the day's registers\n"
    "    NREP                     Z report: prints the day's registers, keeps the day\n"
    "                             in the fiscal memory and closes it: the day's\n"
    "                             registers and article sales start again, the Z\n"
    "                             number moves on; printed also for an empty day\n"
    "    nrep                     zero Z report, only for a day with nothing in it\n"
    "                             (classes 8 and 9)\n"
    "    IREN, IREP               periodical report (family 0 and class 2)\n"
    "    FIRN, FIRP               the same on classes 3 to 9\n"
    "                             ...N<first:4><last:4> by Z numbers,\n"
    "                             ...P<from:YYYYMMDD><to:YYYYMMDD> by dates; the\n"
    "                             mnemonic alone: the last Z report. A range\n"
    "                             reversed, out of form, from Z number 0, or no Z\n"
    "                             report yet: SOFTPARAM\n"
    "    ARTZ                     article sales report\n"
    "    DIZV                     discount and markup report\n"
    "  Queries, each a record then READY:\n"
    "    GETD                     the clock: GETD<DDMMYYHHMMSS>\n"
    "    CCAS                     eight fields of 11: cash in the drawer, cash put\n"
    "                             in and taken out by service documents, sales,\n"
    "                             returns, sales less returns, cash taken in and\n"
    "                             paid out by checks\n"
    "    CFIS                     22 fields of 12 (268 characters in all): for the\n"
    "                             sales, then the returns, the sum, the sums of rates\n"
    "                             1 to 8, the taxes together, the untaxed sum\n"
    "    ARTD<article:4>          ARTD and 66 characters: code:4, name:24, '1' piece\n"
    "                             or '0' divisible, a '1' or '0' for each of rates 1\n"
    "                             to 8, quantity sold:10, sum sold:10, number:9;\n"
    "                             SOFTBADART for an article no line has used\n"
    "  Cash and documents:\n"
    "    CAIO<I|O><amount:10>     cash put into or taken out of the drawer; more\n"
    "                             than it holds: SOFTNEED\n"
    "    NULL                     a null check, which takes a check number\n"
    "    COPY                     a copy of the last check (SOFTPROTOC if none)\n"
    "    DBEG<journal 0|1>        begin a text document\n"
    "    PRTX<text>               a line of it; PRTX alone prints it: the free text\n"
    "                             lines first, then its own; SOFTPROTOC if none begun\n"
    "    CTIM<HHMMSS>             set the time of day of the clock\n"
    "    ARMO<0|1|2>              article mode, only in a day with nothing\n"
    "                             registered (else SOFTNREP); a change forgets the\n"
    "                             articles\n"
    "  Peripherals, each noted on the tape:\n"
    "    KASS                     open the cash drawer\n"
    "    CUTR<cut 0|1><beep 0|1>  cut and beep (family 1); classes 8 and 9 add a\n"
    "                             partial-cut digit\n"
    "    FEED<0-255>              feed so many lines\n"
    "    DISP, DISP1<text:16>, DISP2<text:16>\n"
    "                             the customer display as text: clear, line 1, line 2\n"
    "                             (family 0, and a display whose settings start\n"
    "                             with 2, here KV-620)\n"
    "    DISp<indicator><points><digits:10>\n"
    "                             the numeric customer display of family 1:\n"
    "                             indicator 0 none, 1 price, 2 sum, 3 change; points,\n"
    "                             how many characters the point and the decimals\n"
    "                             took; DISp alone clears it\n"
    "    DIsp<text:200>, DIsp ESC @ <text:198>\n"
    "                             the external display: the text goes on after what\n"
    "                             it shows, or replaces it after ESC @\n"
    "  Settings, READY when the model has them:\n"
    "    DEPT, HEAD, BOTM, SENC, PPOD, DSTR, TMOD, PPMD on every model; TABL on\n"
    "    family 1 from class 3; BOTm, STFL, NPDI, NCDC, GRBG, GREN, ZDNM, NLPR on\n"
    "    classes 8 and 9. HEAD, BOTM, BOTm, DEPT and SENC are printed on later checks.\n"
    "Key: a model with a key takes checks, cash, null checks, copies and text\n"
    "documents at R (else SOFTSLWORK), the X report at X (else SOFTSLZREP), the Z\n"
    "reports at Z (else SOFTSLNREP), the other reports at X or Z (else SOFTSLZREP),\n"
    "ARMO at P (else SOFTSLPROG); at O only UPAS, CONF, CONf, CNAL, GLCN and dset,\n"
    "anything else SOFTSYSLOCK. The Korvel-7 has no key: its mode 1 stands for R, 2\n"
    "for both X and Z, 3 for P, 0 for O. A command the model lacks is SOFTCOMMAN\n"
    "wherever the key stands.\n"
    "The day: once it has been open more than 24 hours of the register's clock,\n"
    "PREP, fiscal lines and COMP are answered SOFT24HOUR before their replies, until\n"
    "a Z report closes it.\n"
    "Refusals: SOFTCOMMAN for a command the model lacks; SOFTPROTOC out of order (a\n"
    "line, FINF, STRN or COMP with no check open, PREP, TMOD, PPMD, SVSL or CTIM with\n"
    "a check or text document open); SOFTPARAM for a field of the wrong form or\n"
    "width or a tax rate not programmed; SOFTCHECK for sums that disagree or a short\n"
    "payment; SOFTBADDISC for a discount above the line sum. A refused command\n"
    "changes nothing.\n"
    "\n"
    "Tape: each check is printed when it is closed or cancelled, as UTF-8 text:\n"
    "head line, owner, serial and fiscal numbers, department, the lines with their\n"
    "long names, discounts and cancellations, free texts, the sum, the taxes by\n"
    "rate, the payments and change, the check number, date and time, bottom lines.\n"
    "Reports, cash movements, null checks, copies and text documents are printed\n"
    "with the head line, owner and numbers, their title, and their document number\n"
    "and time. The peripherals leave notes: [ГРОШОВА СКРИНЬКА ВІДКРИТА], [ВІДРІЗ],\n"
    "[ЧАСТКОВИЙ ВІДРІЗ], [СИГНАЛ], [ДИСПЛЕЙ] <what it shows>, [ЗОВН. ДИСПЛЕЙ]\n"
    "<what it shows>, and empty lines fed.\n"
    "\n"
    "State file: the fiscal registers, the Z reports made, the articles, the key\n"
    "position or mode, the clock's offset, print settings, displays, the last check\n"
    "and the open check or text document, rewritten (to FILE.tmp, then renamed)\n"
    "after every command that changes them, and read at start. Tab-separated text;\n"
    "the open check or text document is kept as the commands that built it. A file\n"
    "that cannot be read back, or was written for another model, stops start-up; it\n"
    "is never overwritten.\n"
    "\n"
    "Replies file: UTF-8, one rule a line; '#' starts a comment line; blank lines are\n"
    "skipped.\n"
    "    PREFIX = REPLY1 | REPLY2 ...\n"
    "A message starting with PREFIX is answered with each REPLY as its own frame, in\n"
    "order; the longest matching PREFIX wins, and a rule wins over a command the device\n"
    "knows when its PREFIX is at least as long. Nothing after '=' means no answer at\n"
    "all. Blanks around PREFIX and each REPLY are dropped; a REPLY wholly in double\n"
    "quotes is taken as it is (\"\" is an empty message), and '|' between quotes does not\n"
    "split. Texts must fit code page 866; the Ukrainian І and і go out as Latin I and i.\n"
    "A bad line, or the same PREFIX twice, stops start-up with its line number.\n"
    "\n"
    "Faults, set by the options above at start and by control commands at run time:\n"
    "  - only at one speed: the device answers nothing, the probe included, unless the\n"
    "    host has set the line to that speed (both directions);\n"
    "  - probe reply: the probe gets TEXT (HARDPAPER, SHUTDOWN ...) instead of READY;\n"
    "  - silent after login: once a login succeeds, the device answers nothing, the\n"
    "    probe included, until the fault is turned off;\n"
    "  - next: the next command, whatever it is, gets the given replies, or none,\n"
    "    instead of its own answer and is not carried out; each 'next' queues one more\n"
    "    command. The probe does not take one, and neither does a command the device\n"
    "    does not hear (silent, or the wrong speed).\n"
    "  - drop-ready: the next command (the next starting with the prefix given) is\n"
    "    carried out and answered, but the READY that ends its answer is lost; each\n"
    "    'drop-ready' drops one more, in order. A command answered by 'next' does not\n"
    "    take one.\n"
    "\n"
    "Timing, for benchmarks (off by default: bytes go and come at once):\n"
    "  - pace (--pace, control 'pace on'): the line carries a byte in 12 bit times\n"
    "    (8E2) at the speed the host set, 115200 baud when it cannot be read. What the\n"
    "    host writes reaches the device, and is answered, only once the line has\n"
    "    carried it; a reply's bytes leave one after another at that rate, and a reply\n"
    "    starts only once the one before it has gone;\n"
    "  - latency (--latency MS, control 'latency MS'): the device's turn-around, from\n"
    "    a command's last byte to its reply's first; with or without pacing.\n"
    "  Frames sent with the control command 'send' wait for the line, not the latency.\n"
    "\n"
    "Control socket: a Unix stream socket taking one command a line, of at most 4096\n"
    "bytes; each line gets one answer line, \"OK ...\" or \"ERR <reason>\". Up to 16\n"
    "clients may be connected at once.\n"
    "    reply PREFIX = R1 | R2   add or replace a rule, as in the replies file\n"
    "    unreply PREFIX           remove a rule\n"
    "    next [R1 | R2 ...]       one-shot replies for the next command; none: no answer\n"
    "    drop-ready [PREFIX]      the next command (starting with PREFIX) is carried\n"
    "                             out, its READY is lost\n"
    "    silent on|off            stop or resume answering anything, probes too\n"
    "    silent-after-login on|off\n"
    "                             go silent after the next good login; off answers again\n"
    "    speed BAUD|any           answer only at the line speed BAUD, or at any\n"
    "    probe-reply TEXT|ready   what the probe gets; ready restores READY\n"
    "    pace on|off              carry bytes at the line's speed, or at once\n"
    "    latency MS               hold replies MS milliseconds (0 to 60000)\n"
    "    status                   OK received=N bad=N sent=N probes=N junk=N\n"
    "                             silent=on|off model=M class=N check=open|closed\n"
    "                             key=R|X|Z|P|O (mode=0..3 on the Korvel-7)\n"
    "                             clock=YYYY-MM-DDTHH:MM:SS day=closed|open|overdue\n"
    "                             display=\"TEXT\" external=\"TEXT\"\n"
    "                             speed=BAUD|unknown only-speed=BAUD|any login=yes|no\n"
    "                             silent-after-login=off|armed|tripped next=N\n"
    "                             pace=on|off latency=MS bytes_in=N bytes_out=N\n"
    "                             [replay=\"ok N/M\"|\"done\"|\"mismatch N\"]\n"
    "                             probe-reply=TEXT (good frames received, bad frames,\n"
    "                             frames sent, probes, junk bytes, the register's\n"
    "                             clock, what its customer display shows, its two\n"
    "                             lines joined by '|', and its external display, a\n"
    "                             double quote or backslash in them escaped; the\n"
    "                             line's speed, one-shot replies waiting, the timing;\n"
    "                             every byte that crossed the line from the host and\n"
    "                             to it, probes and junk included; the probe reply\n"
    "                             last, as it may hold blanks)\n"
    "    registers                OK checks=N last_check=N last_document=N cash=N\n"
    "                             check_open=yes|no sales=N returns=N\n"
    "                             on_sale_taxes=N included_taxes=N profit_taxes=N\n"
    "                             return_on_sale_taxes=N return_included_taxes=N\n"
    "                             return_profit_taxes=N last_service_document=N\n"
    "                             last_z_report=N z_report_made=yes|no\n"
    "                             day_open=yes|no cash_in=N cash_out=N\n"
    "                             check_cash_in=N check_cash_out=N untaxed_sales=N\n"
    "                             untaxed_returns=N discounts=N discount_lines=N\n"
    "                             markups=N markup_lines=N, then for each\n"
    "                             programmed rate J: sales_J=N returns_J=N and its\n"
    "                             tax, included_tax_J, on_sale_tax_J or\n"
    "                             profit_tax_J, with its return_ twin (the day's\n"
    "                             fiscal registers; every value a number, yes or no)\n"
    "    key R|X|Z|P|O            turn the key (not on the Korvel-7)\n"
    "    clock                    OK clock YYYY-MM-DD HH:MM:SS, the register's clock\n"
    "    clock +HOURS, clock -HOURS\n"
    "                             move the register's clock on or back\n"
    "    clock YYYY-MM-DD HH:MM:SS\n"
    "                             set it; the state file keeps it\n"
    "    send TEXT                send TEXT, the rest of the line, as a frame now\n"
    "    raw HEX                  put the bytes (hex pairs, spaces allowed) on the\n"
    "                             line as they are: noise, a damaged or cut frame\n"
    "    ping                     OK pong\n"
    "    help                     list the commands\n"
    "\n"
    "Log: one line per event, stamped with the local time to the microsecond\n"
    "(2026-12-15 13:20:01.123456): RX <text>, TX <text>, TX RAW <hex>, PROBE,\n"
    "NOT HEARD <why>, BAD FRAME <reason>: <hex>, JUNK <hex>, NOT SENT <text>: <reason>,\n"
    "CONTROL <command> -> <answer>, NOT PRINTED <why> (the tape), STATE NOT SAVED\n"
    "<why>, START, SIGNAL <number> and STOP. Texts are shown in UTF-8, control\n"
    "characters as \\xNN. The password of a login (UPAS) and of a mode switch (SVSL)\n"
    "is shown as asterisks, in bad frames too. RX, PROBE and the rest of what the host\n"
    "sent are logged as the device gets them, after the line has carried them; TX as\n"
    "the device puts a frame on the line, which the pace and latency may hold back.\n"
    "\n"
    "Replay (--replay LOG): LOG is a protocol log the KV5 manager wrote (UTF-8, each\n"
    "line \"MM/DD/YY HH:MM:SS;\" and its text). Each command the host sends must be the\n"
    "log's next \">>> To Printer >>>\" line, and is answered with the \"<< From Printer <<\"\n"
    "frames after it in the log, in their order, up to the next command; the frames\n"
    "before the first command, or after a ConnectToPrinter note, answer the probe.\n"
    "Passwords (masked in the log), tabs and line breaks are not compared; a character\n"
    "code page 866 lacks matches any byte. The first command that differs, or comes\n"
    "after the log's last, is logged as REPLAY MISMATCH at command N: expected ...,\n"
    "heard ...; it and everything after it, probes too, get no answer. The status\n"
    "shows replay=\"ok N/M\" (N of M commands answered), \"done\" or \"mismatch N\".\n"
    "Pace, latency and the speed fault still apply; the model's rules, one-shot\n"
    "replies and silence do not. A log that cannot be read stops start-up with its\n"
    "line number (exit status 2).\n"
    "\n"
    "Parent (--parent-pid PID): the simulator stops, as on SIGTERM, when process PID\n"
    "ends (watched through a pidfd; without one, checked every 100 ms).\n"
    "\n"
    "Exit status: 0 when stopped by a signal or when the parent ended, 1 if the\n"
    "simulator cannot start or fails, 2 for a mistake on the command line or in the\n"
    "replay log.\n";

// Accepts one to nine decimal digits without a leading zero, which means 1 to 999999999. "0",
// "007", "+12" and "12 " are refused. The test is on the form alone and does not look whether such
// a process exists.
bool isProcessId(std::string_view text) {
    // Nine digits fit a signed 32-bit integer whatever they are; ten could exceed 2147483647.
    constexpr std::size_t kMaxDigits = 9;
    // The empty test must come first: front() on an empty view is undefined, and all_of over no
    // characters would answer true. Comparing with '0' and '9' also works for negative char
    // values, which isdigit does not accept.
    return !text.empty() && text.size() <= kMaxDigits && text.front() != '0' &&
           std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Builds one entry of a help list: the head, blanks up to the description column, the text and a
// closing line break. Breaks inside the text become continuation lines indented to that column.
// The text should not end in a break, as that would add a line of blanks. The head is taken by
// value because it is padded in place.
std::string helpLine(std::string head, std::string_view text) {
    // Adding 2 keeps a gap even when the head reaches the column. "  --link PATH" has 13
    // characters, so max(15, 26) pads it to 26; a head of 30 would become 32. The target is above
    // the current size in both cases, so resize never cuts the head.
    head.resize(std::max(head.size() + 2, kHelpColumn), ' ');
    std::string body(text);
    // The search goes on from at + 1; starting again at the same position would find the same
    // break and never finish. Positions are used and not iterators, since insert may move the
    // string's storage.
    for (auto at = body.find('\n'); at != std::string::npos; at = body.find('\n', at + 1)) {
        // The blanks go in after the break, so at still marks it and the next search passes over
        // them to the following break. A text of a, break, b becomes a, break, 26 blanks, b.
        body.insert(at + 1, std::string(kHelpColumn, ' '));
    }
    return head + body + "\n";
}

}  // namespace

// The table behind both parsing and the option list; its row order is the order in the help. A row
// holds the name, the placeholder for the value, a member pointer for a value, another for a
// switch, and the description. Exactly one of the two pointers is set in each row: parse tests
// flag first and then uses field without a test, so a row with neither would dereference a null
// member pointer. The placeholder affects the help alone; the pointers decide whether a value is
// read.
std::span<const CommandLine::Option> CommandLine::options() {
    // Static, so the returned span and the pointers find hands out stay valid after the call. The
    // array's size is deduced from the rows. Two rows may set the same member, as --pace and
    // --wire-rate do, but names must differ, because find stops at the first match.
    static constexpr std::array kOptions{
        Option{"--link", "PATH", &SimOptions::link, nullptr,
               "symbolic link to make to the pseudo-terminal\n"
               "(required); a stale link there is replaced, any\n"
               "other file is refused"},
        Option{"--model", "M", &SimOptions::model, nullptr, "the model to play (default KV-620)"},
        Option{"--replies", "FILE", &SimOptions::replies, nullptr, "reply rules to load at start"},
        Option{"--control", "SOCKET_PATH", &SimOptions::control, nullptr,
               "listen for control commands on this Unix socket"},
        Option{"--log", "FILE", &SimOptions::log, nullptr,
               "append the log to FILE (default stderr)"},
        Option{"--password", "PW", &SimOptions::password, nullptr,
               "the cashier password, at most 10 characters\n"
               "(default 0000000000)"},
        Option{"--mode-passwords", "R,X,P", &SimOptions::modePasswords, nullptr,
               "the Korvel-7's registration, reports and\n"
               "programming mode passwords, at most 4\n"
               "characters each (default 5827,6394,7416)"},
        Option{"--key", "R|X|Z|P|O", &SimOptions::key, nullptr,
               "turn the key there at start, whatever the\n"
               "state file says (models with a key)"},
        Option{"--only-speed", "BAUD", &SimOptions::onlySpeed, nullptr,
               "answer only while the line runs at BAUD"},
        Option{"--probe-reply", "TEXT", &SimOptions::probeReply, nullptr,
               "answer the probe with TEXT instead of READY"},
        Option{"--silent-after-login", "", nullptr, &SimOptions::silentAfterLogin,
               "answer nothing after the first good login"},
        Option{"--tape", "FILE", &SimOptions::tape, nullptr,
               "append every printed document to FILE, or to\n"
               "standard output for -; default: print nowhere"},
        Option{"--state", "FILE", &SimOptions::state, nullptr,
               "keep the registers and the open check in FILE\n"
               "across runs; default: in memory only"},
        Option{"--pace", "", nullptr, &SimOptions::pace,
               "carry bytes at the line's speed, both ways: 12\n"
               "bits a byte (8E2) at the speed the host set\n"
               "(115200 when it cannot be read)"},
        Option{"--wire-rate", "", nullptr, &SimOptions::pace, "the same as --pace"},
        Option{"--latency", "MS", &SimOptions::latency, nullptr,
               "hold each reply MS milliseconds after the\n"
               "command's last byte came in (0 to 60000;\n"
               "default 0)"},
        Option{"--replay", "LOG", &SimOptions::replay, nullptr,
               "answer as the device did in the engine's\n"
               "protocol log LOG, instead of the model"},
        Option{"--parent-pid", "PID", &SimOptions::parentPid, nullptr,
               "stop when process PID ends"},
        Option{"--help", "", nullptr, &SimOptions::help, "show this help and exit"},
        Option{"--version", "", nullptr, &SimOptions::version, "print the version and exit"},
    };
    return kOptions;
}

// Gives the row for a name, or null when no option has it, so the caller must test the result. The
// name is expected with its dashes and without any "=value" part, which parse cuts off beforehand.
const CommandLine::Option* CommandLine::find(std::string_view name) {
    for (const Option& option : options()) {
        // The whole name has to match, case included: --pass does not stand for --password.
        if (option.name == name) {
            return &option;
        }
    }
    return nullptr;
}

// Reads the arguments from left to right into a fresh SimOptions, then checks the result. args
// must leave out the program name, since its first element is already read as an option, and must
// hold no null pointer, because each argument read becomes a string_view. A repeated option
// overwrites the earlier value: --latency 5 --latency 20 leaves 20. Values such as those of
// --model, --key and --only-speed are stored as written; --link, --latency and --parent-pid are
// the ones tested here. A mistake throws, so no partly filled result is returned.
SimOptions CommandLine::parse(std::span<const char* const> args) {
    SimOptions result;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string_view arg = args[i];
        // The first '=' divides the argument, so --log=a=b gives the name --log and the value a=b.
        // Without one, equals is npos and the substr below yields the whole argument as the name.
        const auto equals = arg.find('=');
        const std::string_view name = arg.substr(0, equals);
        // -h has no row in the table, which keeps it out of the generated list; it is translated
        // here and then behaves as --help.
        const Option* option = name == "-h" ? find("--help") : find(name);
        // A stray word that is no option's value ends here too, so there are no positional
        // arguments.
        if (option == nullptr) {
            throw std::invalid_argument("unknown argument '" + std::string(arg) + "'");
        }
        // A set flag marks a switch. This has to be settled before the value branches, because
        // field is null in such a row.
        if (option->flag != nullptr) {
            // Testing for the '=' itself and not for a non-empty value refuses --pace= as well as
            // --pace=on.
            if (equals != std::string_view::npos) {
                throw std::invalid_argument(std::string(name) + " takes no value");
            }
            result.*option->flag = true;
            // The next argument is left for the loop: in --pace on, the word on is looked up as an
            // option and refused.
            continue;
        }
        // The joined form takes whatever follows '=', even text that starts with -- or nothing at
        // all. An empty value counts as not given in the checks below: --link= ends in the same
        // error as leaving --link out, and --latency= skips the latency check.
        if (equals != std::string_view::npos) {
            result.*option->field = arg.substr(equals + 1);
        } else if (i + 1 < args.size() && !std::string_view(args[i + 1]).starts_with("--")) {
            // The separate form takes the next argument unless it starts with --, so --log --pace
            // is an error and not a log file named --pace. A single dash passes, which --tape -
            // relies on, and a value that does start with -- has to be joined with '='. The ++i
            // consumes the value; otherwise the loop would look it up as an option.
            result.*option->field = args[++i];
        } else {
            throw std::invalid_argument(std::string(name) + " needs a value");
        }
    }
    // Has to wait for the end of the loop, because a --help or --version that lifts the need for a
    // link may come last. They lift nothing else: an unknown argument or a bad --latency still
    // throws beside --help.
    if (!result.help && !result.version && result.link.empty()) {
        throw std::invalid_argument("--link PATH is required");
    }
    // What counts here is whether parseLatency accepts the text; the parsed value is dropped and
    // the options keep the text. The message takes its upper limit from LineTiming, whereas the
    // --latency row and kDetails spell out 0 to 60000 by hand, so a change of the limit has to
    // reach those texts too.
    if (!result.latency.empty() && !LineTiming::parseLatency(result.latency)) {
        throw std::invalid_argument("--latency takes milliseconds, 0 to " +
                                    std::to_string(LineTiming::kMaxLatency.count()));
    }
    if (!result.parentPid.empty() && !isProcessId(result.parentPid)) {
        throw std::invalid_argument("--parent-pid takes a process id");
    }
    // With help or version set, link may still be empty, so a caller has to look at those two
    // before using it.
    return result;
}

// Returns the whole text as one string and prints nothing itself. The parts must stay in this
// order, because the heading of each list closes or opens a fixed text: kUsage ends with the one
// for the options, and modelsHelp begins with its own.
std::string CommandLine::help() {
    return std::string(kUsage) + optionsHelp() + modelsHelp() + std::string(kDetails);
}

// Makes one entry per row of options(), so a new row shows in the help with no change here.
std::string CommandLine::optionsHelp() {
    std::string text;
    for (const Option& option : options()) {
        std::string head = "  " + std::string(option.name);
        // A switch has an empty placeholder and keeps its bare name; otherwise the placeholder
        // follows after one blank, as in "  --log FILE". Without the test a switch's head would
        // end in a blank and count one character too many in helpLine's padding.
        head += option.value.empty() ? "" : " " + std::string(option.value);
        text += helpLine(head, option.text);
    }
    return text;
}

// Reads the catalog at each call, so a model added there is listed without a change here. The text
// starts from the heading, which would remain even with no models to list.
std::string CommandLine::modelsHelp() {
    std::string text(kModelsHead);
    for (const DeviceModel& model : ModelCatalog::all()) {
        // A model of class 8 in family 1 gets "class 8, family 1: " before its description. This
        // belongs to the text and not to the head, so it starts at the description column and a
        // long description still wraps under it at its own line breaks.
        const std::string kind = "class " + std::to_string(model.modelClass) + ", family " +
                                 std::to_string(model.family) + ": ";
        text += helpLine("  " + std::string(model.name), kind + std::string(model.description));
    }
    return text;
}

}  // namespace kv5sim
