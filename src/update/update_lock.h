// Who may touch the staging folder. The start that stages an update takes a
// lock on a file inside the staging folder and holds it until the update is
// in place or given up: the old program from the download to its end, then
// the new program's copy while it puts the files in place. A second start the
// operator makes meanwhile (the window had closed for the update) finds the
// lock taken and leaves the folder as it is, instead of removing files that
// are about to go in place.
#pragma once

#include <filesystem>

namespace kelvane {

// Takes the lock of `staging` (making the folder) unless this process holds
// it already. False when another process holds it or it cannot be taken.
bool HoldUpdateLock(const std::filesystem::path& staging);

// Whether this process holds the lock of `staging`.
bool HoldsUpdateLock(const std::filesystem::path& staging);

// Removes the staging folder when no other process holds its lock: its files
// go first, then this process lets the lock go and the lock file and the
// folder follow. What cannot be removed (on Windows a program that runs) stays
// for the next start. False when another process holds the lock.
bool RemoveStagingUnlessHeld(const std::filesystem::path& staging);

// Removes every file of the staging folder but its lock file; only for the
// holder of the lock.
void EmptyStaging(const std::filesystem::path& staging);

}  // namespace kelvane
