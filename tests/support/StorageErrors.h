#pragma once

#include <QString>

#include <sys/resource.h>

#include <functional>

// The message of the storage::StorageError that operation throws, or "(no error)".
QString ErrorOf(const std::function<void()>& operation);

// The same for an operation that writes, run in a child process that sees a full disk: no file
// may grow beyond maxFileBytes, and a write past that fails instead of ending the process. Gives
// "(no pipe)" or "(child failed)" when the child could not be started or could not report.
QString ErrorOnFullDisk(const std::function<void()>& write, rlim_t maxFileBytes = 4096);

// The same for an operation run in a child process that may take no more than extraBytes of
// memory beyond what it has at the start: an operation that tries to take more fails, and then
// so does the child ("(child failed)").
QString ErrorWithLittleMemory(const std::function<void()>& operation, rlim_t extraBytes);
