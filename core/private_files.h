#pragma once

#include <cstddef>
#include <optional>
#include <string>

namespace kv5 {

// Small files only this user may read or change: the manager's token and the notes of
// when each port was closed. Another user must be able neither to read them nor to plant
// a folder, file or link that we would then write through or believe.
class PrivateFiles {
public:
    // Makes the folder (0700) when it is missing, and the folders above it that are missing
    // (0700 too). False, with the reason in `error` (naming the owner), when it cannot be
    // made, is a link or no folder, or belongs to another user; one of ours opened up by
    // hand is closed again.
    // With makeParents, missing folders above it are made the same way (the runtime folder
    // in the user's cache may be the first thing there); otherwise a missing parent is an
    // error, as for a folder whose place was given and is gone.
    static bool EnsureFolder(const std::string& dir, std::string& error, bool makeParents = false);
    // Writes the file (0600) under a temporary name in its folder and renames it into place:
    // a reader never sees half of it, and a link planted under the final name is replaced
    // rather than written through.
    static bool WriteAtomically(const std::string& path, const std::string& text,
                                std::string& error);
    // The text of a regular file of this user, not followed through a link, of at most
    // maxSize bytes; nothing otherwise. `openError` gets errno when the file could not be
    // opened (ENOENT: there is none), 0 when it was.
    static std::optional<std::string> ReadOwn(const std::string& path, std::size_t maxSize,
                                              int* openError = nullptr);
};

}  // namespace kv5
