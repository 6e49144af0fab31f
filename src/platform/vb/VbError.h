#pragma once

#include <QString>
#include <stdexcept>

namespace vb {

// Runtime error with the number and standard description the program's log lines rely on.
class VbError : public std::runtime_error {
public:
    explicit VbError(int number);
    VbError(int number, const QString& description);

    int number() const { return m_number; }
    const QString& description() const { return m_description; }

    static QString standardDescription(int number);

private:
    int m_number;
    QString m_description;
};

// Common numbers, so call sites read as what they mean.
enum VbErrorNumber : int {
    ErrInvalidCall = 5,
    ErrOverflow = 6,
    ErrSubscript = 9,
    ErrTypeMismatch = 13,
    ErrFileNotFound = 53,
    ErrDeviceIO = 57,
    ErrFileExists = 58,
    ErrPermissionDenied = 70,
    ErrPathAccess = 75,
    ErrPathNotFound = 76,
    ErrObjectNotSet = 91,
    ErrDuplicateKey = 457,
};

// Description of any exception caught by a trapping procedure, as its log line shows it.
QString describe(const std::exception& e);

} // namespace vb
