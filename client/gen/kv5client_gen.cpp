// kv5client-gen: writes the client library's typed interface classes from the member
// table at build time.
//
//   kv5client-gen --header FILE --source FILE [--calls FILE]

#include <fstream>
#include <iostream>
#include <string>
#include <string_view>

#include "member_table.h"
#include "typed_interface_writer.h"

namespace {

struct Outputs {
    std::string header;
    std::string source;
    std::string calls;
};

// Reads option and value in pairs; an option given twice keeps its last value, and an unknown one
// ends the parse.
bool Parse(int argc, char** argv, Outputs& outputs) {
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string_view option = argv[i];
        std::string* target = option == "--header"   ? &outputs.header
                              : option == "--source" ? &outputs.source
                              : option == "--calls"  ? &outputs.calls
                                                     : nullptr;
        if (target == nullptr) {
            return false;
        }
        *target = argv[i + 1];
    }
    // The program name plus whole pairs makes argc odd. A last option without its value, which the
    // loop never reaches, is refused here: "--header a.h --source" gives 4.
    return argc % 2 == 1 && !outputs.header.empty() && !outputs.source.empty();
}

std::string BaseName(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

template <class Write>
bool WriteFile(const std::string& path, Write write) {
    std::ofstream out(path);
    write(out);
    // Closing flushes what is still buffered, so a late write error shows in the state tested
    // next; a failed open has set that state already.
    out.close();
    if (!out) {
        std::cerr << "kv5client-gen: cannot write " << path << std::endl;
        return false;
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    Outputs outputs;
    if (!Parse(argc, argv, outputs)) {
        std::cerr << "usage: kv5client-gen --header FILE --source FILE [--calls FILE]" << std::endl;
        return 2;
    }
    const kv5::client::TypedInterfaceWriter writer(kv5::MemberTable::Korvel5(), "Korvel5");
    // The && stops at the first failure: without a header no source is written, though a header
    // already written stays. The source is given the header's bare file name, "a.h" for "out/a.h".
    bool ok = WriteFile(outputs.header, [&](std::ostream& o) { writer.WriteHeader(o); }) &&
              WriteFile(outputs.source,
                        [&](std::ostream& o) { writer.WriteSource(o, BaseName(outputs.header)); });
    if (ok && !outputs.calls.empty()) {
        ok = WriteFile(outputs.calls, [&](std::ostream& o) { writer.WriteCalls(o); });
    }
    return ok ? 0 : 1;
}
