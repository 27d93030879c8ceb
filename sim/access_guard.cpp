/*
 * Decides whether a command may run at the register's present key position, and turns key codes
 * into letters and back. refusal looks up what the command needs by its prefix, takes the key or
 * working mode as a set of bits, and matches the two through the rules table. The guard stores no
 * position itself: it reads the referenced model and state on each call, so a turned key counts
 * from the next command.
 */
#include "access_guard.h"

#include <array>

#include "device_replies.h"
#include "model_traits.h"

namespace kv5sim {
namespace {

constexpr std::uint8_t kReportKeys = kKeyXReport | kKeyZReport;

// The Korvel-7's modes 0 to 3, as key bits: what each takes, and what it reports.
constexpr std::array<std::uint8_t, 4> kModePositions{kKeyOff, kKeyRegistration, kReportKeys,
                                                     kKeyProgramming};
// Differs from kModePositions at mode 2 alone: reports pass there as if at X and Z, but the reply
// names one key, so it shows X.
constexpr std::array<std::uint8_t, 4> kModeKeys{kKeyOff, kKeyRegistration, kKeyXReport,
                                                kKeyProgramming};

}  // namespace

// The first match wins and letter case matters, hence both CONF and CONf. The four-letter prefixes
// all differ, so their order is free; a shorter one would have to stand after the longer ones that
// begin with it.
std::span<const AccessGuard::Command> AccessGuard::commands() {
    static constexpr std::array kCommands{
        Command{"UPAS", Need::Connection},   Command{"CONF", Need::Connection},
        Command{"CONf", Need::Connection},   Command{"CNAL", Need::Connection},
        Command{"GLCN", Need::Connection},   Command{"dset", Need::Connection},
        Command{"SVSL", Need::Connection},   Command{"PREP", Need::Registration},
        Command{"FISC", Need::Registration}, Command{"BFIS", Need::Registration},
        Command{"FICD", Need::Registration}, Command{"BFCD", Need::Registration},
        Command{"FINF", Need::Registration}, Command{"TEXT", Need::Registration},
        Command{"CTXT", Need::Registration}, Command{"BCHN", Need::Registration},
        Command{"STRN", Need::Registration}, Command{"PCOD", Need::Registration},
        Command{"COMP", Need::Registration}, Command{"CAIO", Need::Registration},
        Command{"NULL", Need::Registration}, Command{"COPY", Need::Registration},
        Command{"DBEG", Need::Registration}, Command{"PRTX", Need::Registration},
        Command{"ZREP", Need::XReport},      Command{"NREP", Need::ZReport},
        Command{"nrep", Need::ZReport},      Command{"IREN", Need::Report},
        Command{"FIRN", Need::Report},       Command{"IREP", Need::Report},
        Command{"FIRP", Need::Report},       Command{"ARTZ", Need::Report},
        Command{"DIZV", Need::Report},       Command{"ARMO", Need::Programming},
    };
    return kCommands;
}

// Connection and Working have no row: refusal settles the first before it comes here, and the
// second needs no more than a key that is not at O.
std::span<const AccessGuard::Rule> AccessGuard::rules() {
    static constexpr std::array kRules{
        Rule{Need::Registration, kKeyRegistration, kKeyNotAtRegistration},
        Rule{Need::XReport, kKeyXReport, kKeyNotAtXReport},
        Rule{Need::ZReport, kKeyZReport, kKeyNotAtZReport},
        Rule{Need::Report, kReportKeys, kKeyNotAtXReport},
        Rule{Need::Programming, kKeyProgramming, kKeyNotAtProgramming},
    };
    return kRules;
}

std::span<const AccessGuard::Key> AccessGuard::keys() {
    static constexpr std::array kKeys{
        Key{'R', kKeyRegistration}, Key{'X', kKeyXReport}, Key{'Z', kKeyZReport},
        Key{'P', kKeyProgramming},  Key{'O', kKeyOff},
    };
    return kKeys;
}

char AccessGuard::keyLetter(std::uint8_t code) {
    for (const Key& key : keys()) {
        if (key.code == code) {
            return key.letter;
        }
    }
    // A code that equals no row reads as O.
    return 'O';
}

std::optional<std::uint8_t> AccessGuard::keyCode(char letter) {
    for (const Key& key : keys()) {
        if (key.letter == letter) {
            return key.code;
        }
    }
    return std::nullopt;
}

// Every command not listed works at any position but O.
AccessGuard::Need AccessGuard::need(std::string_view message) {
    for (const Command& command : commands()) {
        if (message.starts_with(command.prefix)) {
            return command.need;
        }
    }
    return Need::Working;
}

std::string_view AccessGuard::refusal(std::string_view message) const {
    const Need needed = need(message);
    if (needed == Need::Connection) {
        return {};
    }
    const std::uint8_t at = positions();
    if (at == kKeyOff) {
        return kSwitchedOff;
    }
    for (const Rule& rule : rules()) {
        // One shared bit is enough. With the key at Z, IREP passes because its rule holds X and Z,
        // while ZREP is refused with kKeyNotAtXReport; in mode 2 both pass.
        if (rule.need == needed && (rule.positions & at) == 0) {
            return rule.refusal;
        }
    }
    return {};
}

std::uint8_t AccessGuard::reportedKey() const {
    if (ModelTraits::modeByCommand(model_)) {
        // at() throws std::out_of_range for a mode above 3.
        return kModeKeys.at(state_.mode);
    }
    return state_.keyPosition;
}

std::uint8_t AccessGuard::positions() const {
    if (ModelTraits::modeByCommand(model_)) {
        return kModePositions.at(state_.mode);
    }
    return state_.keyPosition;
}

}  // namespace kv5sim
