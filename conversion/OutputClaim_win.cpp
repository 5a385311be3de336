#include <windows.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <string>

#include "conversion/OutputClaim.h"

namespace {

// The path as the wide Windows calls take it; the \\?\ form lifts the 260-character limit for an
// absolute drive path.
std::wstring WidePath(const QString& path) {
    QString native = QDir::toNativeSeparators(QDir::cleanPath(QFileInfo(path).absoluteFilePath()));
    if (native.size() >= 2 && native[1] == u':') native.prepend(QStringLiteral("\\\\?\\"));
    return native.toStdWString();
}

QString SystemReason(DWORD error) {
    wchar_t* text = nullptr;
    const DWORD size = FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, error, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    const QString reason =
        size ? QString::fromWCharArray(text, static_cast<qsizetype>(size)).trimmed()
             : QStringLiteral("error %1").arg(error);
    if (text) LocalFree(text);
    return reason;
}

}  // namespace

TCreateResult CreateNewFile(const QString& path) {
    if (path.isEmpty()) return TCreateResult::Failed;
    // CREATE_NEW fails when anything is at the name; shared, so the converter can open it.
    const HANDLE file = CreateFileW(WidePath(path).c_str(), GENERIC_WRITE,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                    CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file != INVALID_HANDLE_VALUE) {
        CloseHandle(file);
        return TCreateResult::Created;
    }
    const DWORD error = GetLastError();
    if (error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS) return TCreateResult::Exists;
    // A folder of the name (or a read-only file) answers "access denied".
    const QFileInfo info(path);
    return info.exists() || info.isSymLink() ? TCreateResult::Exists : TCreateResult::Failed;
}

bool MoveIntoPlace(const QString& from, const QString& to, QString* why) {
    if (MoveFileExW(WidePath(from).c_str(), WidePath(to).c_str(),
                    MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        return true;
    if (why) *why = SystemReason(GetLastError());
    return false;
}
