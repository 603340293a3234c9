#include "Platform/Capture/V4L2DeviceIOPrivate.h"

#include "Platform/Capture/CaptureTypes.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <unistd.h>

namespace plat {

namespace {

class V4L2DeviceNodePrivate final : public V4L2DeviceIOPrivate
{
public:
    V4L2DeviceNodePrivate(int fd, int wakeFd)
        : m_fd(fd)
        , m_wakeFd(wakeFd)
    {}
    ~V4L2DeviceNodePrivate() override
    {
        ::close(m_wakeFd);
        ::close(m_fd);
    }

    int control(unsigned long request, void *argument) override
    {
        int result;
        do {
            result = ::ioctl(m_fd, request, argument);
        } while (result == -1 && errno == EINTR);
        return result == -1 ? errno : 0;
    }
    void *map(std::size_t length, std::uint32_t offset) override
    {
        void *address = ::mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_SHARED, m_fd, off_t(offset));
        return address == MAP_FAILED ? nullptr : address;
    }
    void unmap(void *address, std::size_t length) override { ::munmap(address, length); }
    int waitForFrame(int timeoutMs) override
    {
        pollfd fds[2] = {{m_fd, POLLIN, 0}, {m_wakeFd, POLLIN, 0}};
        const int ready = ::poll(fds, 2, timeoutMs);
        if (ready < 0)
            return errno == EINTR ? 0 : -errno;
        if (fds[1].revents & POLLIN) {
            std::uint64_t count = 0;
            [[maybe_unused]] const ssize_t drained = ::read(m_wakeFd, &count, sizeof count);
            return 0;
        }
        if (fds[0].revents & (POLLERR | POLLHUP | POLLNVAL))
            return -ENODEV;
        return (fds[0].revents & POLLIN) ? 1 : 0;
    }
    void wake() override
    {
        const std::uint64_t one = 1;
        [[maybe_unused]] const ssize_t written = ::write(m_wakeFd, &one, sizeof one);
    }

private:
    const int m_fd;
    const int m_wakeFd;
};

} // namespace

std::unique_ptr<V4L2DeviceIOPrivate> openV4L2DeviceNode(const QString &path, ErrorPtr *error)
{
    const int fd = ::open(path.toLocal8Bit().constData(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        const int code = errno;
        fail(error, Error::make(kCaptureErrorDomain, CaptureErrorCode::kDeviceNotAvailable,
                                QStringLiteral("The camera %1 cannot be opened: %2.")
                                    .arg(path, QString::fromLocal8Bit(std::strerror(code)))));
        return nullptr;
    }
    const int wakeFd = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (wakeFd < 0) {
        const int code = errno;
        ::close(fd);
        fail(error, Error::make(kCaptureErrorDomain, CaptureErrorCode::kDeviceNotAvailable,
                                QStringLiteral("The camera %1 cannot be waited for: %2.")
                                    .arg(path, QString::fromLocal8Bit(std::strerror(code)))));
        return nullptr;
    }
    return std::make_unique<V4L2DeviceNodePrivate>(fd, wakeFd);
}

} // namespace plat
