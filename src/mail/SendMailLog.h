#pragma once

#include <QString>

// The mail-server test log, "sendmail.log" in the "Logs" folder of the data folder. Opened at the
// first write of a run and kept open for appending until Close (the program's shut-down); every
// write appends the text and CRLF. Failures are silent: the test runs on without its log.
namespace SendMailLog {

QString Path();
void Write(const QString& text);
void Close();

} // namespace SendMailLog
