#pragma once

#include <QChar>
#include <QString>
#include <QStringView>
#include <algorithm>

// What the system takes as a file name and where a path's folder part ends. The rules differ by
// system; the build picks one file for them (FileNameRules_unix.cpp or FileNameRules_win.cpp).

// The longest file name the file system takes, as FileNameLength counts it.
constexpr qsizetype MaxFileNameLength = 255;

// A name's length as the file system counts it: the bytes of the name as the system encodes it
// on Unix (NAME_MAX), UTF-16 units on Windows.
qsizetype FileNameLength(const QString& name);

// True for a character that ends a folder part of a path: "/"; on Windows also "\" and the
// drive's ":".
bool IsPathDelimiter(QChar c);

// True for a character that no file name may hold: NUL and "/"; on Windows also the control
// characters and \ : * ? " < > |.
bool IsForbiddenInFileName(QChar c);

inline bool HasForbiddenCharacter(QStringView name) {
    return std::any_of(name.begin(), name.end(), IsForbiddenInFileName);
}
