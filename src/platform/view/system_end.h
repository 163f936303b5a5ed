// The system asking the program to end: SIGTERM or SIGINT on Linux, the end
// of the Windows session (log-off, shutdown, restart) on Windows. Either way
// the tables are written as on a close by the operator.
#pragma once

#include <QObject>
#include <QString>
#include <functional>
#include <memory>

class QWidget;

namespace kelvane {

// Watches while the returned object lives. On Linux the message loop then
// ends the ordinary way and the program writes its tables on its way out. On
// Windows the process may be ended as soon as the session-end message is
// answered, so `write_tables_now` is called first, then the loop is ended.
std::unique_ptr<QObject> WatchForSystemEnd(std::function<void()> write_tables_now);

// What stops the exchange in progress, as the operator's 취소 does (set by
// the running window, cleared with an empty function). The system's end
// calls it first, so that the program ends without waiting for a transfer or
// a store step that may take minutes, and keeps nothing of it half done.
void SetExchangeStopper(std::function<void()> stop);
// Marks the program as ending (common/program_end.h: every transfer stops,
// none starts, no update is put in place), then stops the exchange.
void StopExchangeForSystemEnd();

// While work runs that the end of a session would cut short (an exchange),
// Windows is given the reason why the program would rather not end yet: it
// shows it if the person ends the session meanwhile. An empty `reason` takes
// it back. Nothing on Linux, where no such list is shown.
void SetSystemEndReason(QWidget* window, const QString& reason);

}  // namespace kelvane
