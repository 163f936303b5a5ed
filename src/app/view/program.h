// One run of the desktop program on its settings: the data module with its
// tables, the main window's form and view, the message loop, and the tables
// written back on every way out. The entry point calls it once; the journey
// tests call it as the operator's program, once per start.
#pragma once

#include <QString>
#include <functional>
#include <string>

#include "common/settings.h"

namespace kelvane {

class TDMF;
class TmainfView;

// Names the application and sets the program's font; once, after the
// QApplication is made.
void SetUpApplication();

// Info.log's line at every start, for the support desk: the version, the
// root folder, the system and the display's scale.
std::string StartLogLine(const Settings& settings);

// Runs until the message loop ends and returns its result (1 when the root
// folder or the tables cannot be opened, after telling the operator why).
// `on_shown` is called with the main window once it is shown. The operator's
// window layout is kept in `layout_path` (none is when it is empty).
int RunProgram(const Settings& settings, const std::function<void(TmainfView&)>& on_shown = {},
               const QString& layout_path = {});

// Writes the running program's tables at once, as at its end; for the end of
// the system's session, which may not wait for the message loop to end.
void WriteTablesBeforeSystemEnd();
// The same for `dm`: waits for an exchange's worker to let go of the store
// (stopped first, it does so between two rows), writes the tables, and from
// then on the store refuses every change.
void WriteTablesForSystemEnd(TDMF& dm);

}  // namespace kelvane
