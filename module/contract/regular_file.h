// Opening a file only when it is a regular file, without blocking: a FIFO, a device or a
// directory under a file's name is no file at all, and opening it never waits.
#pragma once

#include <cstdio>
#include <string>

namespace lightbar {

enum class FileCheck { Ok, Missing, NotRegular, Error };

// A descriptor of `path` opened with `flags` (O_RDONLY, O_RDWR...; O_CREAT makes a missing file)
// when it is a regular file; -1 otherwise, and `why` says which (errno is kept for an error).
int OpenRegularFile(const std::string& path, int flags, FileCheck* why = nullptr);

// The same as a stdio stream in `mode` ("rb", "r+b"); null when it is not a regular file.
std::FILE* OpenRegularStream(const std::string& path, int flags, const char* mode,
                             FileCheck* why = nullptr);

}  // namespace lightbar
