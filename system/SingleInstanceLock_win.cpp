#include "system/SingleInstanceLock.h"

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

// The mutex name lives in the log-on's namespace; there is no folder to choose.
TSingleInstanceLock::TSingleInstanceLock(const QString&) {}

TSingleInstanceLock::~TSingleInstanceLock() {
    if (!Handle) return;
    ReleaseMutex(static_cast<HANDLE>(Handle));
    CloseHandle(static_cast<HANDLE>(Handle));
}

TSingleInstanceLock::TResult TSingleInstanceLock::TryAcquire(const QString& name) {
    if (Handle) return Acquired;
    // No namespace prefix: Windows keeps the name apart for each log-on. Not owned at creation;
    // the wait below takes it, also when an ended owner left it abandoned.
    HANDLE handle = CreateMutexW(nullptr, FALSE, reinterpret_cast<LPCWSTR>(name.utf16()));
    if (!handle) return Unavailable;
    switch (WaitForSingleObject(handle, 0)) {
        case WAIT_OBJECT_0:
        case WAIT_ABANDONED:
            Handle = handle;
            return Acquired;
        case WAIT_TIMEOUT:
            CloseHandle(handle);
            return HeldByOther;
        default:
            CloseHandle(handle);
            return Unavailable;
    }
}
