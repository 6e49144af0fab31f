#include "support/ReadOnlyFolder.h"

#include "platform/storage/Paths.h"

#include <QFile>
#include <linux/capability.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

constexpr QFile::Permissions kReadOnly = QFile::ReadOwner | QFile::ExeOwner | QFile::ReadGroup |
                                         QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther;
constexpr QFile::Permissions kWritable = kReadOnly | QFile::WriteOwner;

// Root passes permission bits through these two: the first for every access, the second for reads.
constexpr unsigned kOverrides = (1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH);

// Clears (or sets again) the given capabilities in the calling thread's effective set; returns
// those that changed.
unsigned setEffective(unsigned bits, bool on) {
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[2] = {};
    if (::syscall(SYS_capget, &header, data) != 0)
        return 0;
    const unsigned changing = on ? bits & data[0].permitted & ~data[0].effective : bits & data[0].effective;
    if (changing == 0)
        return 0;
    data[0].effective = on ? data[0].effective | changing : data[0].effective & ~changing;
    return ::syscall(SYS_capset, &header, data) == 0 ? changing : 0;
}

} // namespace

PermissionBitsHold::PermissionBitsHold() : m_dropped(setEffective(kOverrides, false)) {}

PermissionBitsHold::~PermissionBitsHold() {
    if (m_dropped != 0)
        setEffective(m_dropped, true);
}

ReadOnlyFolder::ReadOnlyFolder(const QString& folder) : m_folder(folder) {
    QFile::setPermissions(folder, kReadOnly);
}

ReadOnlyFolder::~ReadOnlyFolder() {
    QFile::setPermissions(m_folder, kWritable);
}

bool ReadOnlyFolder::holds() const {
    return !paths::canCreateFilesIn(m_folder);
}

void ReadOnlyFolder::dropWriteOverrideInChild() {
    ::prctl(PR_CAPBSET_DROP, CAP_DAC_OVERRIDE, 0, 0, 0);
}
