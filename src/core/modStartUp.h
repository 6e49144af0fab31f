#pragma once

#include <QString>

namespace modStartUp {

// Reads a page's meta keywords and description (from the head), its title and its visible body
// text. Body is always set; the others only when found, so callers pass empty strings.
void retrieveMetaTag(const QString& html, QString& keywords, QString& description, QString& title,
                     QString& body);

} // namespace modStartUp
