#pragma once

#include <QString>

namespace modGetOS {

// The Windows version name for problem reports; "" on any other system, as on Windows after XP.
QString GetOSVersion();

} // namespace modGetOS
