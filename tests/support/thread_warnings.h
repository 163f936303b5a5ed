// Catches Qt's warnings that an object was used from a thread it does not
// belong to ("Cannot create children for a parent that is in a different
// thread", a timer started or stopped from another thread, an event sent
// across). Qt only prints them and goes on, so a widget test would pass over
// a fault that on a shop PC shows as a lost timer or a crash at the end.
//
// A widget test calls WatchThreadWarnings() in init() and checks
// TakeThreadWarning() in cleanup(), so the test function that ran when one
// was printed fails. The handler is put in front of Qt Test's own, which
// still writes every message to the test log.
#pragma once

#include <QMutex>
#include <QMutexLocker>
#include <QRegularExpression>
#include <QString>
#include <QtGlobal>

namespace kelvane::test {

namespace thread_warnings_detail {

struct State {
  QMutex mutex;
  QString first;
  QtMessageHandler next = nullptr;
};

inline State& Shared() {
  static State state;
  return state;
}

inline bool IsThreadWarning(const QString& message) {
  static const QRegularExpression pattern(
      QStringLiteral("Cannot create children for a parent that is in a different thread|"
                     "new parent is in a different thread|"
                     "Timers cannot be (started|stopped) from another thread|"
                     "Cannot send events to objects owned by a different thread|"
                     "Cannot move to target thread"));
  return pattern.match(message).hasMatch();
}

inline void Handle(QtMsgType type, const QMessageLogContext& context, const QString& message) {
  State& state = Shared();
  QtMessageHandler next = nullptr;
  {
    QMutexLocker lock(&state.mutex);
    if (type == QtWarningMsg && state.first.isEmpty() && IsThreadWarning(message)) {
      state.first = message;
    }
    next = state.next;
  }
  if (next != nullptr) next(type, context, message);
}

}  // namespace thread_warnings_detail

// Starts listening (once per process; later calls only clear what was seen).
inline void WatchThreadWarnings() {
  using namespace thread_warnings_detail;
  State& state = Shared();
  QMutexLocker lock(&state.mutex);
  state.first.clear();
  if (state.next == nullptr) state.next = qInstallMessageHandler(&Handle);
}

// The first such warning since the last call, empty when there was none.
inline QString TakeThreadWarning() {
  using namespace thread_warnings_detail;
  State& state = Shared();
  QMutexLocker lock(&state.mutex);
  QString first;
  first.swap(state.first);
  return first;
}

}  // namespace kelvane::test
