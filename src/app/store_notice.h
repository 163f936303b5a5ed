// What the operator is told about the store itself: at the start, a table
// that is not on its own table file or that starts empty while its data is
// on disk; at the end, changes that could not be written to their table
// file. In Korean, with the folder concerned, in a warning box.
#pragma once

#include <string>

#include "common/ui.h"
#include "store/store.h"

namespace kelvane {

// The start's warning; empty when every table came whole from its files.
std::string StoreTroublesText(const TDMF& dm);
// The end's warning about TDMF::Unsaved(); empty when nothing was left unsaved.
std::string UnsavedChangesText(const TDMF& dm);

// Shows StoreTroublesText, when there is something to tell.
void TellStoreTroubles(const TDMF& dm, Ui& ui);
// The orderly end of the store (DataModuleDestroy); then shows
// UnsavedChangesText, when there is something to tell.
void CloseStore(TDMF& dm, Ui& ui);

}  // namespace kelvane
