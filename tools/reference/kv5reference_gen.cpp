// kv5reference-gen: writes docs/reference.md from the member table.
//
//   kv5reference-gen FILE

#include <fstream>
#include <iostream>

#include "reference_writer.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "usage: kv5reference-gen FILE" << std::endl;
        return 2;
    }
    std::ofstream out(argv[1]);
    kv5::ReferenceWriter::Write(out);
    // Closing flushes what is still buffered, so the test below also catches a disk that filled up
    // late, besides a file that never opened.
    out.close();
    if (!out) {
        std::cerr << "kv5reference-gen: cannot write " << argv[1] << std::endl;
        return 1;
    }
    return 0;
}
