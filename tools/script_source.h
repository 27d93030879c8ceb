#pragma once

#include <string>

namespace kv5::ctl {

// Where the lines of a script come from, one at a time, as they are needed: a script
// may be written while it runs, by a person at a terminal or by a program through a pipe.
class ScriptSource {
public:
    enum class Next {
        Line,     // `line` holds the next line, without its line end
        End,      // there are no more lines
        Stopped,  // a stop was asked for; no further line is to run
        Failed,   // the script could not be read; `line` holds the reason
    };

    virtual ~ScriptSource() = default;
    virtual Next Read(std::string& line) = 0;
};

}  // namespace kv5::ctl
