// kv5ts-gen: writes the TypeScript declarations of the JavaScript client's members from the
// member table.
//
//   kv5ts-gen FILE

#include <fstream>
#include <iostream>

#include "member_table.h"
#include "ts_declaration_writer.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "usage: kv5ts-gen FILE" << std::endl;
        return 2;
    }
    const kv5::client::TsDeclarationWriter::Target targets[] = {
        {kv5::MemberTable::Korvel5(), "Korvel5Members", "Korvel5ProgId"},
        {kv5::MemberTable::Application(), "ApplicationMembers", "ApplicationProgId"},
    };
    std::ofstream out(argv[1]);
    kv5::client::TsDeclarationWriter().Write(out, targets);
    out.close();
    if (!out) {
        std::cerr << "kv5ts-gen: cannot write " << argv[1] << std::endl;
        return 1;
    }
    return 0;
}
