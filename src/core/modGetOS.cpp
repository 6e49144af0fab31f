#include "core/modGetOS.h"

namespace modGetOS {

// The names cover Windows 95 to XP only; this system is none of them.
QString GetOSVersion() {
    return QString();
}

} // namespace modGetOS
