#pragma once

#include <chrono>
#include <string>

#include "child_process.h"
#include "temp_folder.h"

namespace kv5::test {

// A self-signed certificate for 127.0.0.1 and its key, made by the openssl program in the
// folder as cert.pem and key.pem. False when openssl failed.
inline bool MakeTestCertificate(const TempFolder& folder) {
    ChildProcess openssl(
        OPENSSL_PROGRAM,
        {"req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes",
         "-days", "2", "-subj", "/CN=127.0.0.1", "-addext", "subjectAltName=IP:127.0.0.1",
         "-keyout", folder.PathOf("key.pem"), "-out", folder.PathOf("cert.pem")});
    const ChildProcess::Result result = openssl.Run("", std::chrono::seconds(20));
    return result.finished && result.exitCode == 0;
}

}  // namespace kv5::test
