// The Windows launcher: the installer is held open against writers while its digest is checked and
// until the shell has started it.

#include "installer_launcher.h"

#include "gateway_exception.h"

#include <QDir>
#include <QFile>

#include <fcntl.h>
#include <io.h>
#include <windows.h>
#include <shellapi.h>

#include <string>

namespace kavrel {

namespace {

std::wstring nativePath(const QString &path)
{
    return QDir::toNativeSeparators(path).toStdWString();
}

class WindowsInstallerLauncher final : public InstallerLauncher
{
public:
    std::unique_ptr<QIODevice> openForStart(const QString &path) override
    {
        // Sharing reading only: no other handle may write, rename or delete the file meanwhile,
        // while the shell and the loader can still open it for reading and running.
        const std::wstring native = nativePath(path);
        HANDLE handle = CreateFileW(native.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                    FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
        if (handle == INVALID_HANDLE_VALUE)
            return nullptr;
        const int descriptor = _open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_RDONLY | _O_BINARY);
        if (descriptor == -1) {
            CloseHandle(handle);
            return nullptr;
        }
        auto file = std::make_unique<QFile>();
        if (!file->open(descriptor, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
            _close(descriptor);
            return nullptr;
        }
        return file;
    }

    bool start(const QString &path, QIODevice &) override
    {
        // Through the shell rather than CreateProcess, so that an installer that needs
        // administrator rights can ask for them. The process runs on its own; its handle is not kept.
        const std::wstring native = nativePath(path);
        SHELLEXECUTEINFOW info{};
        info.cbSize = sizeof(info);
        info.fMask = SEE_MASK_NOASYNC | SEE_MASK_NOCLOSEPROCESS | SEE_MASK_FLAG_NO_UI;
        info.lpVerb = L"open";
        info.lpFile = native.c_str();
        info.nShow = SW_SHOWNORMAL;
        if (!ShellExecuteExW(&info)) {
            if (GetLastError() == ERROR_CANCELLED)
                throw LocalError(QStringLiteral("已取消安装。"));
            throw LocalError(QStringLiteral("无法启动安装程序。"));
        }
        if (info.hProcess)
            CloseHandle(info.hProcess);
        return true;
    }
};

} // namespace

std::unique_ptr<InstallerLauncher> platformInstallerLauncher()
{
    return std::make_unique<WindowsInstallerLauncher>();
}

} // namespace kavrel
