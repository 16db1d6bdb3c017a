#pragma once
// The key store's cache: the parsed keys of each file, kept by the file's
// identity and time, and the one path by which a file is changed.
//
// Invariants:
// - A cached TKeys is immutable and shared; a reader holds its snapshot for as
//   long as it needs it, whatever happens to the file meanwhile.
// - An entry is used only while the file's device, inode, size and
//   modification time are those it was read with; otherwise the file is read
//   again. A missing file reads as no keys.
// - Every change re-reads the file under an exclusive lock on "<file>.lock",
//   applies the change and replaces the file atomically before the lock is
//   released, so two processes never lose each other's values. A lock that
//   another process keeps longer than the wait fails the change, which then
//   leaves the file as it was (see SetLockedSettingsHandler for a program
//   that goes on without it).
// - FLock guards FFiles, the handler and the held lock files only; no file is
//   read or written while it is held.
#include "platform/RegistryKeys.h"

#include <functional>
#include <memory>
#include <string>

using TRegistryKeysPtr = std::shared_ptr<const RegistryKeys::TKeys>;

// The current keys of the file.
TRegistryKeysPtr ReadRegistryFile(const std::string& fileName);
// How long a change waits for the file lock by default.
constexpr int RegistryLockWaitMs = 10000;

// Applies change to the file's current keys under the file lock and replaces
// the file when change reports a difference. Throws ERegistryException when
// the lock is not had within lockWaitMs, unless a handler is set.
void ModifyRegistryFile(const std::string& fileName, TRegistryFileKind kind,
                        const std::function<bool(RegistryKeys::TKeys&)>& change, int lockWaitMs = RegistryLockWaitMs);

// For a program that goes on without the settings it cannot write: while a
// handler is set, a change that does not get the lock within waitMs (the
// caller's wait, when shorter) is dropped, the file left as it was, and the
// handler is told why on the changing thread; later changes of that file
// try the lock once, without waiting, until one gets it, so that a start or
// a close does not wait for each of its changes. An empty handler restores
// the default: the change throws.
void SetLockedSettingsHandler(int waitMs, std::function<void(const std::string& why)> handler);
