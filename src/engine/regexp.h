#pragma once

#include "engine/database.h"

namespace d2s {

// Gives SQL on `db` the operator `text REGEXP pattern`: whether a POSIX
// extended regular expression matches all of the text.
void AddRegexp(Database& db);

}  // namespace d2s
