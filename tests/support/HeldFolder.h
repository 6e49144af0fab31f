#pragma once

#include <QFile>
#include <QString>
#include <csignal>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

// A folder's lock held by a second process, as by another running copy of the program that does
// not go on (stopped, stuck), until release() or the end of the object.
class HeldFolder {
public:
    explicit HeldFolder(const QString& folder) {
        int held[2];
        if (::pipe(held) != 0)
            return;
        m_pid = fork();
        if (m_pid == 0) {
            const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY);
            if (fd < 0 || ::flock(fd, LOCK_EX) != 0 || ::write(held[1], "h", 1) != 1)
                _exit(1);
            for (;;)
                ::pause();
        }
        ::close(held[1]);
        char byte = 0;
        m_held = m_pid > 0 && ::read(held[0], &byte, 1) == 1;
        ::close(held[0]);
    }
    ~HeldFolder() { release(); }
    HeldFolder(const HeldFolder&) = delete;
    HeldFolder& operator=(const HeldFolder&) = delete;

    bool held() const { return m_held; }
    void release() {
        if (m_pid > 0) {
            ::kill(m_pid, SIGKILL);
            ::waitpid(m_pid, nullptr, 0);
        }
        m_pid = -1;
        m_held = false;
    }

private:
    pid_t m_pid = -1;
    bool m_held = false;
};
