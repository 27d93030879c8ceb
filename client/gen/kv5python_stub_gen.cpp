// kv5python-stub-gen: writes the Python package's type stub, kv5manager/objects.pyi, from
// the member table.
//
//   kv5python-stub-gen FILE

#include <fstream>
#include <iostream>

#include "member_table.h"
#include "python_stub_writer.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "usage: kv5python-stub-gen FILE" << std::endl;
        return 2;
    }
    const kv5::InterfaceInfo* interfaces[] = {&kv5::MemberTable::Korvel5(),
                                              &kv5::MemberTable::Application()};
    std::ofstream out(argv[1]);
    kv5::client::PythonStubWriter(interfaces).Write(out);
    out.close();
    if (!out) {
        std::cerr << "kv5python-stub-gen: cannot write " << argv[1] << std::endl;
        return 1;
    }
    return 0;
}
