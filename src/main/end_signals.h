#pragma once
// A request to end the program from outside (SIGTERM, SIGINT, SIGHUP) still ends it at once,
// as without a handler, but not silently: one Chinese line on standard error and in the
// start-up log says which signal ended it. A start that seems to vanish, for example when a
// command that ends an earlier instance reaches the new one, can then be told apart.

#include <QString>

namespace tavoline::end_signals {

// Installs the handlers; `log_path` is the start-up log, appended to only when it is a
// regular file or absent. A signal that the process was started to ignore (nohup) stays ignored.
void install(const QString& log_path);

// The line written for `signal`, without its line break; empty for a signal not handled.
QString line_for(int signal);

}  // namespace tavoline::end_signals
