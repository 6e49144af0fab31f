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

// Sets or clears CAP_DAC_OVERRIDE in the calling thread's effective set; false when it was not held.
bool setWriteOverride(bool on) {
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[2] = {};
    if (::syscall(SYS_capget, &header, data) != 0)
        return false;
    const __u32 bit = 1u << CAP_DAC_OVERRIDE;
    if (on == ((data[0].effective & bit) != 0))
        return false;
    if (on && !(data[0].permitted & bit))
        return false;
    data[0].effective = on ? data[0].effective | bit : data[0].effective & ~bit;
    return ::syscall(SYS_capset, &header, data) == 0;
}

} // namespace

ReadOnlyFolder::ReadOnlyFolder(const QString& folder) : m_folder(folder) {
    QFile::setPermissions(folder, kReadOnly);
    m_droppedOverride = setWriteOverride(false);
}

ReadOnlyFolder::~ReadOnlyFolder() {
    if (m_droppedOverride)
        setWriteOverride(true);
    QFile::setPermissions(m_folder, kWritable);
}

bool ReadOnlyFolder::holds() const {
    return !paths::canCreateFilesIn(m_folder);
}

void ReadOnlyFolder::dropWriteOverrideInChild() {
    ::prctl(PR_CAPBSET_DROP, CAP_DAC_OVERRIDE, 0, 0, 0);
}
