#pragma once

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <optional>
#include <utility>

// The largest config.ini taken: far beyond what the settings and a user's notes need, and
// small enough to hold in memory. A larger file counts as no settings and is never rewritten.
constexpr qsizetype MaxProfileFileBytes = 4 * 1024 * 1024;
// Whether a profile file of this size is read; no save may make a file that is not.
constexpr bool IsReadableProfileSize(qint64 bytes) {
    return bytes <= MaxProfileFileBytes;
}

// The profile functions hand a value through a 2048-byte buffer, terminator included: a value
// comes back cut to its first 2047 bytes.
constexpr qsizetype MaxProfileValueBytes = 2047;
// Whether a value is short enough to come back whole: its bytes as written (the system's 8-bit
// encoding) fit MaxProfileValueBytes.
bool FitsProfileValue(const QString& value);

// An INI ("profile") file held as its bytes, read and written by the rules of the Windows
// profile functions: names match in any letter case and with blanks around them (bytes that
// are no valid text match only the same bytes), a header without "]" runs to its line end,
// values lose their surrounding blanks and one enclosing pair of quotes, and a write touches
// only the line of its key (or adds lines, names without blanks around them), so every other
// byte of the file stays as it was.
// Text is in the system's 8-bit encoding.
class TProfileFile {
  public:
    TProfileFile() = default;
    explicit TProfileFile(QByteArray data) : Data(std::move(data)) {}

    // What stands at a profile file's path. Only a regular file, or a link to one, of at most
    // MaxProfileFileBytes is read; anything else (a FIFO, a device, a folder, a dangling link,
    // a larger or unreadable file) is Unusable and never opened in a way that could block.
    enum class TKind { Missing, Regular, Unusable };
    struct TRead {
        TKind Kind = TKind::Missing;
        QByteArray Data;  // the file's bytes when Regular
    };
    static TRead Read(const QString& path);
    // The file's bytes; empty when the file is missing or Unusable.
    static TProfileFile Load(const QString& path);
    // Puts `bytes` in place of what Read found at the path, keeping a link and the file it
    // leads to; false when nothing was written, or the old bytes were put back. Only a missing
    // path or a Regular file with write permission is written, and never with more than
    // MaxProfileFileBytes. The file is replaced whole and atomically. Where no new file can be
    // put in its place (the folder takes none, or the disk has no room for a second copy) but
    // the file may be written, it is written in place: grown first, so a full disk fails before
    // an old byte changes, then the changed bytes written, then cut to size; a write that fails
    // puts the old bytes back. A crash in the middle of that still leaves a file part new and
    // part old (and, when it grew, the new end after the old one); the bytes before the first
    // change stay.
    static bool Write(const QString& path, const TRead& current, const QByteArray& bytes);

    const QByteArray& Bytes() const { return Data; }

    // The value of a key, or nullopt when the section or the key is missing. A value comes back
    // cut to its first MaxProfileValueBytes (a character split by the cut is dropped).
    std::optional<QString> ReadString(const QString& section, const QString& key) const;
    // The value read by the number rule, or def when the key is missing or breaks the rule.
    std::int32_t ReadInteger(const QString& section, const QString& key, std::int32_t def) const;

    // Replaces the value on the key's line, else adds the key after the last key line of its
    // section, else appends the section and the key at the end. Added lines end in CRLF.
    void WriteString(const QString& section, const QString& key, const QString& value);

  private:
    QByteArray Data;
};

// The number rule of the profile's numeric values: leading blanks, then an optional sign and
// decimal digits in the 32-bit signed range, or a prefix "$", "x", "X", "0x" or "0X" and
// hexadecimal digits fitting 32 bits (two's complement, so FFFFFFFF is -1); nothing may follow.
std::optional<std::int32_t> ParseProfileNumber(const QString& text);
