#pragma once

#include "platform/net/SmtpClient.h"

#include <QList>
#include <QString>

// Recipient lists as the user types them: entries separated by "," or ";", each a bare address,
// "<address>", or a display name followed by the address in angle brackets (the name may be
// quoted and then hold "," or ";").
namespace MailAddressList {

// The entries in order; blank entries are skipped.
QList<SmtpAddress> Parse(const QString& list);
// True when the list has at least one entry and the address of every entry passes
// modCommon::IsValidEmail: a display name never makes a valid address invalid.
bool AllValid(const QString& list);
// The address of the first entry ("" for an empty list).
QString FirstAddress(const QString& list);

} // namespace MailAddressList
