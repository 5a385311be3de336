#include "settings/ProfileFile.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStringDecoder>
#include <QStringEncoder>

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif
#ifdef Q_OS_WIN
#include <io.h>
#endif

namespace {

bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\v' || c == '\f';
}

// A byte range [Begin, End) of the file image.
struct TRange {
    qsizetype Begin = 0;
    qsizetype End = 0;
};

TRange Trimmed(const QByteArray& data, TRange r) {
    while (r.Begin < r.End && IsBlank(data[r.Begin])) ++r.Begin;
    while (r.End > r.Begin && IsBlank(data[r.End - 1])) --r.End;
    return r;
}

qsizetype IndexIn(const QByteArray& data, char c, TRange r) {
    for (qsizetype i = r.Begin; i < r.End; ++i)
        if (data[i] == c) return i;
    return -1;
}

QByteArray TrimmedBlanks(const QByteArray& bytes) {
    const TRange r = Trimmed(bytes, {0, bytes.size()});
    return bytes.mid(r.Begin, r.End - r.Begin);
}

bool SameBytesIgnoringAsciiCase(QByteArrayView a, QByteArrayView b) {
    if (a.size() != b.size()) return false;
    for (qsizetype i = 0; i < a.size(); ++i) {
        char x = a[i];
        char y = b[i];
        if (x >= 'a' && x <= 'z') x = static_cast<char>(x - 'a' + 'A');
        if (y >= 'a' && y <= 'z') y = static_cast<char>(y - 'a' + 'A');
        if (x != y) return false;
    }
    return true;
}

// Names match as text in any letter case. Bytes that are no valid text match only the same
// bytes: decoded, any two such names would read alike and be taken for each other (U+FFFD in
// UTF-8; Qt's decoder for a Windows code page drops such bytes without telling, so "A\x81"
// would read as "A"). Text is valid when it encodes back to the very bytes it came from.
bool NameMatches(const QByteArray& data, TRange r, const QString& name) {
    const QByteArrayView bytes(data.constData() + r.Begin, r.End - r.Begin);
    QStringDecoder decoder(QStringConverter::System, QStringConverter::Flag::Stateless);
    const QString inFile = decoder.decode(bytes);
    QStringEncoder encoder(QStringConverter::System, QStringConverter::Flag::Stateless);
    const QByteArray back = encoder.encode(inFile);
    if (!decoder.hasError() && !encoder.hasError() && bytes == back)
        return inFile.trimmed().compare(name.trimmed(), Qt::CaseInsensitive) == 0;
    return SameBytesIgnoringAsciiCase(TrimmedBlanks(bytes.toByteArray()),
                                      TrimmedBlanks(name.trimmed().toLocal8Bit()));
}

// Where a key stands, or would go, in the file image.
struct TFound {
    bool SectionFound = false;
    // The line after which a new key of the section goes: its last key line, else its header.
    TRange AnchorLine;
    qsizetype AnchorNext = 0;  // just past the anchor line's line end
    bool KeyFound = false;
    TRange KeyLine;   // the whole key line, without its line end
    TRange KeyName;   // the key as spelled in the file, blanks removed
    TRange KeyValue;  // the value, blanks removed
};

TFound Find(const QByteArray& data, const QString& section, const QString& key) {
    TFound found;
    bool inSection = false;
    qsizetype pos = 0;
    const qsizetype size = data.size();
    while (pos < size) {
        TRange line{pos, pos};
        while (line.End < size && data[line.End] != '\r' && data[line.End] != '\n') ++line.End;
        qsizetype next = line.End;
        if (next < size && data[next] == '\r') ++next;
        if (next < size && data[next] == '\n') ++next;
        pos = next;

        const TRange content = Trimmed(data, line);
        if (content.Begin == content.End || data[content.Begin] == ';') continue;
        if (data[content.Begin] == '[') {
            // A header without "]" names the section with the rest of its line.
            qsizetype close = IndexIn(data, ']', content);
            if (close < 0) close = content.End;
            // Only the first section of a name counts; a later one of the same name is foreign.
            inSection =
                !found.SectionFound && NameMatches(data, {content.Begin + 1, close}, section);
            if (inSection) {
                found.SectionFound = true;
                found.AnchorLine = line;
                found.AnchorNext = next;
            }
            continue;
        }
        if (!inSection) continue;
        const qsizetype equals = IndexIn(data, '=', content);
        if (equals < 0) continue;
        found.AnchorLine = line;
        found.AnchorNext = next;
        const TRange name = Trimmed(data, {content.Begin, equals});
        if (!found.KeyFound && NameMatches(data, name, key)) {
            found.KeyFound = true;
            found.KeyLine = line;
            found.KeyName = name;
            found.KeyValue = Trimmed(data, {equals + 1, content.End});
        }
    }
    return found;
}

// A value as the file holds it, in the system's 8-bit encoding.
QByteArray ValueBytes(const QString& value) {
    return value.toLocal8Bit();
}

QByteArray KeyLine(const QByteArray& name, const QString& value) {
    return name + '=' + ValueBytes(value);
}

// A file without any write permission is read-only even for a user (root) whom the system
// would let write it, like the read-only attribute on Windows; and saving through a temporary
// file would otherwise replace it behind its back.
bool IsWritableFile(const QFileInfo& info) {
    // WriteUser is left out: it tells what the running user may do, not the file's own bits.
    constexpr QFile::Permissions anyWrite =
        QFile::WriteOwner | QFile::WriteGroup | QFile::WriteOther;
    return info.isFile() && info.isWritable() && (info.permissions() & anyWrite);
}

bool WriteAt(QFile& file, qint64 offset, QByteArrayView bytes) {
    return file.seek(offset) && file.write(bytes.data(), bytes.size()) == bytes.size();
}

// Whether the opened file is still a regular file of the size read: something else put in its
// place (a FIFO would block the writes) is left alone.
bool IsSameRegularFile(QFile& file, qint64 size) {
#ifdef Q_OS_UNIX
    struct stat status {};
    if (::fstat(file.handle(), &status) != 0 || !S_ISREG(status.st_mode)) return false;
#endif
    return file.size() == size;
}

bool SyncToDisk(QFile& file) {
#ifdef Q_OS_WIN
    return ::_commit(file.handle()) == 0;
#else
    return ::fsync(file.handle()) == 0;
#endif
}

// Writes `bytes` over the file that holds `old`, keeping the file itself (Write tells the
// order and why). The growth is synced before any old byte changes: some file systems report a
// full disk only then. Only the span from the first byte that differs to the last is written.
bool WriteInPlace(const QString& path, const QByteArray& old, const QByteArray& bytes) {
    QFile file(path);
    if (!file.open(QIODevice::ReadWrite | QIODevice::ExistingOnly | QIODevice::Unbuffered))
        return false;
    if (!IsSameRegularFile(file, old.size())) return false;
    const qsizetype common = std::min(old.size(), bytes.size());
    qsizetype first = 0;
    while (first < common && old[first] == bytes[first]) ++first;
    qsizetype end = common;
    while (end > first && old[end - 1] == bytes[end - 1]) --end;

    if (bytes.size() > old.size() &&
        !(WriteAt(file, old.size(), QByteArrayView(bytes).sliced(old.size())) &&
          SyncToDisk(file))) {
        file.resize(old.size());
        return false;
    }
    if (WriteAt(file, first, QByteArrayView(bytes).sliced(first, end - first)) &&
        SyncToDisk(file) && (bytes.size() >= old.size() || file.resize(bytes.size())))
        return true;
    WriteAt(file, first, QByteArrayView(old).sliced(first, end - first));
    file.resize(old.size());
    return false;
}

}  // namespace

TProfileFile::TRead TProfileFile::Read(const QString& path) {
    // The type is told from the file system before anything is opened: opening a FIFO waits
    // for a writer, and a device such as /dev/zero never ends.
    const QFileInfo info(path);
    if (!info.exists()) return {info.isSymbolicLink() ? TKind::Unusable : TKind::Missing, {}};
    if (!info.isFile() || !IsReadableProfileSize(info.size())) return {TKind::Unusable, {}};
    QFile file;
#ifdef Q_OS_UNIX
    // Should the file have been swapped since, a non-blocking open and a second look at what
    // was opened still keep a FIFO from blocking.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return {TKind::Unusable, {}};
    struct stat status {};
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode) ||
        !file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return {TKind::Unusable, {}};
    }
#else
    file.setFileName(path);
    if (!file.open(QIODevice::ReadOnly)) return {TKind::Unusable, {}};
#endif
    // Read one byte past the limit to tell a file that has grown since from one that fits.
    QByteArray data = file.read(MaxProfileFileBytes + 1);
    if (file.error() != QFileDevice::NoError || !IsReadableProfileSize(data.size()))
        return {TKind::Unusable, {}};
    return {TKind::Regular, std::move(data)};
}

TProfileFile TProfileFile::Load(const QString& path) {
    TRead read = Read(path);
    return TProfileFile(read.Kind == TKind::Regular ? std::move(read.Data) : QByteArray());
}

bool TProfileFile::Write(const QString& path, const TRead& current, const QByteArray& bytes) {
    if (current.Kind == TKind::Unusable) return false;
    if (current.Kind == TKind::Regular && !IsWritableFile(QFileInfo(path))) return false;
    // A file too large to read would give the next start no settings and refuse every later
    // save: the old file stays instead.
    if (!IsReadableProfileSize(bytes.size())) return false;

    // Written beside the file and renamed over it, so a failure leaves the old file whole; the
    // folder is never created here. Where that cannot be done but the file itself may be
    // written (a folder without write permission, a path at the system's length limit, a full
    // disk), it is written in place, as the profile functions would. Linux makes the new file
    // without a name and names it at the commit, so a folder may refuse it only then.
    {
        QSaveFile out(path);
        if (out.open(QIODevice::WriteOnly) && out.write(bytes) == bytes.size() && out.commit())
            return true;
    }  // A new file that was not committed is gone here, and so is the room it took.
    return current.Kind == TKind::Regular && WriteInPlace(path, current.Data, bytes);
}

std::optional<QString> TProfileFile::ReadString(const QString& section, const QString& key) const {
    const TFound found = Find(Data, section, key);
    if (!found.KeyFound) return std::nullopt;
    TRange value = found.KeyValue;
    if (value.End - value.Begin >= 2) {
        const char first = Data[value.Begin];
        if ((first == '"' || first == '\'') && Data[value.End - 1] == first) {
            ++value.Begin;
            --value.End;
        }
    }
    const qsizetype length = std::min(value.End - value.Begin, MaxProfileValueBytes);
    // A stateful decoder keeps back the bytes of a character that the cut split in two.
    QStringDecoder decoder(QStringConverter::System);
    return QString(decoder.decode(QByteArrayView(Data.constData() + value.Begin, length)));
}

std::int32_t TProfileFile::ReadInteger(const QString& section, const QString& key,
                                       std::int32_t def) const {
    const std::optional<QString> text = ReadString(section, key);
    if (!text) return def;
    return ParseProfileNumber(*text).value_or(def);
}

void TProfileFile::WriteString(const QString& section, const QString& key, const QString& value) {
    const TFound found = Find(Data, section, key);
    if (found.KeyFound) {
        // The line keeps its own line end and the key its spelling.
        const QByteArray name =
            Data.mid(found.KeyName.Begin, found.KeyName.End - found.KeyName.Begin);
        Data.replace(found.KeyLine.Begin, found.KeyLine.End - found.KeyLine.Begin,
                     KeyLine(name, value));
        return;
    }
    // Blanks around the names match any spelling but are not written.
    const QByteArray added = KeyLine(TrimmedBlanks(key.toLocal8Bit()), value) + "\r\n";
    if (found.SectionFound) {
        QByteArray insert = added;
        if (found.AnchorNext == found.AnchorLine.End) insert.prepend("\r\n");  // last line, no end
        Data.insert(found.AnchorNext, insert);
        return;
    }
    if (!Data.isEmpty() && !Data.endsWith('\n') && !Data.endsWith('\r')) Data.append("\r\n");
    Data.append('[' + TrimmedBlanks(section.toLocal8Bit()) + "]\r\n" + added);
}

bool FitsProfileValue(const QString& value) {
    return ValueBytes(value).size() <= MaxProfileValueBytes;
}

std::optional<std::int32_t> ParseProfileNumber(const QString& text) {
    qsizetype i = 0;
    const qsizetype size = text.size();
    while (i < size && (text[i] == u' ' || text[i] == u'\t')) ++i;

    const auto digitValue = [](QChar c, int base) -> int {
        const char16_t u = c.unicode();
        if (u >= u'0' && u <= u'9') return u - u'0';
        if (base == 16 && u >= u'a' && u <= u'f') return u - u'a' + 10;
        if (base == 16 && u >= u'A' && u <= u'F') return u - u'A' + 10;
        return -1;
    };

    int base = 10;
    bool negative = false;
    if (i < size && (text[i] == u'$' || text[i] == u'x' || text[i] == u'X')) {
        base = 16;
        i += 1;
    } else if (i + 1 < size && text[i] == u'0' && (text[i + 1] == u'x' || text[i + 1] == u'X')) {
        base = 16;
        i += 2;
    } else if (i < size && (text[i] == u'+' || text[i] == u'-')) {
        negative = text[i] == u'-';
        i += 1;
    }

    if (i == size) return std::nullopt;
    // Large enough for any 32-bit magnitude plus one digit, so the range test cannot overflow.
    std::int64_t magnitude = 0;
    const std::int64_t limit = base == 16 ? 0xFFFFFFFFLL : 2147483648LL;
    for (; i < size; ++i) {
        const int digit = digitValue(text[i], base);
        if (digit < 0) return std::nullopt;
        magnitude = magnitude * base + digit;
        if (magnitude > limit) return std::nullopt;
    }
    if (base == 16) return static_cast<std::int32_t>(static_cast<std::uint32_t>(magnitude));
    if (!negative && magnitude > 2147483647LL) return std::nullopt;
    return static_cast<std::int32_t>(negative ? -magnitude : magnitude);
}
