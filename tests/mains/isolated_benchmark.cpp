// Linked into every benchmark program: the environment is isolated before main runs and the
// folder removed after it returns.
#include "isolated_environment.h"

namespace {

const tavoline::test::IsolatedEnvironment environment;

}  // namespace
